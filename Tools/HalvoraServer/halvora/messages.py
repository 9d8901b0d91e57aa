"""Requests as the handlers see them, and what the handlers answer.

A Request is the decoded form of one HTTP request (or of one item of a
batch): method, path without the leading "/", parameters from the query
and the body, files from a multipart body, headers. Bodies may arrive
gzip-compressed; multipart bodies may lack their closing delimiter (the
client writes none)."""
import gzip
import json
import urllib.parse
import zlib

from .errors import graph_error


class Request:
    def __init__(self, method, path, params=None, files=None, headers=None, body=b"", batch_item=None):
        self.method = method.upper()
        self.path = path.lstrip("/")
        self.params = params or {}
        self.files = files or {}
        self.headers = {k.lower(): v for k, v in (headers or {}).items()}
        self.body = body
        self.batch_item = batch_item  # name of the batch item, or None at the top level
        self.user = None  # filled by authentication
        self.token = None

    def header(self, name, default=None):
        return self.headers.get(name.lower(), default)

    def describe(self):
        """The record kept of a received request."""
        record = {
            "method": self.method,
            "path": self.path,
            "params": self.params,
            "headers": self.headers,
        }
        if self.files:
            record["files"] = {k: {"filename": f["filename"], "content_type": f["content_type"], "size": len(f["data"])}
                               for k, f in self.files.items()}
        return record


class Response:
    """status, headers (list of pairs), and either a JSON value or raw bytes."""

    def __init__(self, status=200, value=None, raw=None, headers=None, content_type="application/json"):
        self.status = status
        self.value = value
        self.raw = raw
        self.headers = list(headers or [])
        self.content_type = content_type
        self.stream = None  # a generator of byte chunks for flushed batches

    def body_bytes(self):
        if self.raw is not None:
            return self.raw
        return json.dumps(self.value, separators=(",", ":")).encode("utf-8")

    def body_text(self):
        return self.body_bytes().decode("utf-8", "replace")


def decode_body(body, encoding):
    """Undo a Content-Encoding of the request body."""
    encoding = (encoding or "").strip().lower()
    if encoding in ("", "identity"):
        return body
    try:
        if encoding in ("gzip", "x-gzip"):
            return gzip.decompress(body)
        if encoding == "deflate":
            return zlib.decompress(body)
    except (OSError, EOFError, zlib.error) as error:
        raise graph_error(100, f"The request body could not be decompressed: {error}", "GraphMethodException")
    raise graph_error(100, f"Unsupported Content-Encoding {encoding}", "GraphMethodException")


def parse_query(text):
    """A query or form text into a dict; a key written k[] collects a list."""
    params = {}
    for key, value in urllib.parse.parse_qsl(text, keep_blank_values=True):
        if key.endswith("[]"):
            params.setdefault(key[:-2], []).append(value)
        else:
            params[key] = value
    return params


def _header_params(line):
    """'form-data; name="a"; filename="b"' -> {"name": "a", "filename": "b"}"""
    result = {}
    for part in line.split(";")[1:]:
        key, _, value = part.strip().partition("=")
        value = value.strip()
        if len(value) >= 2 and value[0] == value[-1] == '"':
            value = value[1:-1]
        result[key.lower()] = value
    return result


def parse_multipart(body, content_type):
    """Text parts into params, file parts (those with a filename) into files."""
    boundary = None
    for part in content_type.split(";")[1:]:
        key, _, value = part.strip().partition("=")
        if key.lower() == "boundary":
            boundary = value.strip().strip('"')
    if not boundary:
        raise graph_error(100, "multipart body without boundary", "GraphMethodException")
    delimiter = b"--" + boundary.encode("latin-1")
    params, files = {}, {}
    pieces = body.split(delimiter)
    for piece in pieces[1:]:
        if piece.startswith(b"--"):
            break  # closing delimiter
        if piece.startswith(b"\r\n"):
            piece = piece[2:]
        if piece.endswith(b"\r\n"):
            piece = piece[:-2]
        if not piece:
            continue
        head, separator, data = piece.partition(b"\r\n\r\n")
        if not separator:
            raise graph_error(100, "malformed multipart part", "GraphMethodException")
        disposition, part_type = "", "text/plain"
        for line in head.decode("utf-8", "replace").split("\r\n"):
            name, _, value = line.partition(":")
            if name.strip().lower() == "content-disposition":
                disposition = value.strip()
            elif name.strip().lower() == "content-type":
                part_type = value.strip()
        attributes = _header_params(disposition)
        key = attributes.get("name")
        if key is None:
            raise graph_error(100, "multipart part without name", "GraphMethodException")
        if "filename" in attributes:
            if part_type == "application/gzip":
                try:
                    data = gzip.decompress(data)
                except (OSError, EOFError):
                    raise graph_error(100, f"part {key} is not valid gzip", "GraphMethodException")
            files[key] = {"filename": attributes["filename"], "content_type": part_type, "data": data}
        else:
            params[key] = data.decode("utf-8", "replace")
    return params, files


def parse_body(body, content_type):
    """The parameters and files of a request body by its content type."""
    if not body:
        return {}, {}
    kind = (content_type or "").split(";")[0].strip().lower()
    if kind == "multipart/form-data":
        return parse_multipart(body, content_type)
    if kind == "application/json":
        try:
            value = json.loads(body.decode("utf-8"))
        except (UnicodeDecodeError, ValueError) as error:
            raise graph_error(100, f"The JSON body could not be read: {error}", "GraphMethodException")
        if not isinstance(value, dict):
            raise graph_error(100, "A JSON body must be an object", "GraphMethodException")
        return {k: v if isinstance(v, str) else json.dumps(v) for k, v in value.items()}, {}
    try:
        return parse_query(body.decode("utf-8")), {}
    except UnicodeDecodeError:
        raise graph_error(100, "The form body is not UTF-8", "GraphMethodException")
