"""The HTTP front: HTTPS (and plain HTTP on request) listeners on loopback,
reading requests (gzip and multipart bodies included), recording them,
applying the faults and writing the answers (gzip when the client accepts
it, chunked lines for flushed batches)."""
import gzip
import http.server
import json
import logging
import socket
import ssl
import struct
import threading
import time
import urllib.parse

from .errors import ApiError, graph_error
from .messages import Request, Response, decode_body, parse_body, parse_query

log = logging.getLogger("halvora")
MAX_BODY = 64 * 1024 * 1024
HANDSHAKE_SECONDS = 10


class FrontServer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = False

    def __init__(self, address, family, front, tls):
        self.address_family = family
        self.front = front
        self.tls = tls
        super().__init__(address, FrontHandler)

    def server_bind(self):
        if self.address_family == socket.AF_INET6:
            self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        super().server_bind()

    def handle_error(self, request, client_address):
        log.debug("connection from %s ended with an error", client_address, exc_info=True)


class FrontHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "Halvora"
    sys_version = ""

    def setup(self):
        if self.server.tls:
            context = self.server.front.tls_context()
            self.request.settimeout(HANDSHAKE_SECONDS)
            self.request = context.wrap_socket(self.request, server_side=True)
            self.request.settimeout(None)
        super().setup()

    def log_message(self, fmt, *args):
        log.debug("%s " + fmt, self.client_address[0], *args)

    def send_error(self, code, message=None, explain=None):
        """Malformed requests get a JSON error body too."""
        body = json.dumps({"error": {"message": message or "Bad request", "type": "HTTPException",
                                     "code": code}}).encode()
        try:
            self.send_response(code, message)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)
        except OSError:
            pass
        self.close_connection = True

    def do_GET(self):
        self.handle_any()

    do_POST = do_PUT = do_DELETE = do_HEAD = do_GET

    def read_body(self):
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            body = bytearray()
            while True:
                size_line = self.rfile.readline(1024)
                try:
                    size = int(size_line.split(b";")[0].strip(), 16)
                except ValueError:
                    raise graph_error(100, "Malformed chunked body", "HTTPException")
                if size == 0:
                    while self.rfile.readline(1024) not in (b"\r\n", b"\n", b""):
                        pass
                    return bytes(body)
                if len(body) + size > MAX_BODY:
                    raise graph_error(100, "Request body too large", "HTTPException", status=413)
                body += self.rfile.read(size)
                self.rfile.readline(1024)
        length = self.headers.get("Content-Length")
        if not length:
            return b""
        try:
            length = int(length)
        except ValueError:
            raise graph_error(100, "Malformed Content-Length", "HTTPException")
        if length < 0 or length > MAX_BODY:
            raise graph_error(100, "Request body too large", "HTTPException", status=413)
        return self.rfile.read(length)

    def handle_any(self):
        front = self.server.front
        started = time.monotonic()
        try:
            url = urllib.parse.urlsplit(self.path)
            body = decode_body(self.read_body(), self.headers.get("Content-Encoding"))
            params = parse_query(url.query)
            body_params, files = parse_body(body, self.headers.get("Content-Type"))
            params.update(body_params)
            request = Request(self.command, urllib.parse.unquote(url.path), params, files, dict(self.headers.items()),
                              body)
        except ApiError as error:
            self.write(Response(error.status, error.body), [], started)
            return
        front.recorder.record(request, "https" if self.server.tls else "http")
        rules = front.faults.for_request(request)
        response = front.app.dispatch(request)
        self.write(response, rules, started)

    def write(self, response, rules, started):
        for rule in rules:
            if rule.get("delay"):
                time.sleep(min(float(rule["delay"]), 60.0))
        if any(rule.get("drop") for rule in rules):
            self.reset()
            return
        content_type = response.content_type
        reset_after = truncate_after = None
        for rule in rules:
            if "status" in rule:
                response = Response(int(rule["status"]), rule.get("body", {"error": {
                    "message": "Service temporarily unavailable", "type": "ServerError", "code": 2,
                    "is_transient": True}}))
            if "content_type" in rule:
                content_type = rule["content_type"]
            if "reset_after" in rule:
                reset_after = int(rule["reset_after"])
            if "truncate_after" in rule:
                truncate_after = int(rule["truncate_after"])
        self.send_response(response.status)
        self.send_header("Content-Type", content_type if "charset" in content_type or not content_type.startswith(
            "application/json") else content_type + "; charset=UTF-8")
        for name, value in response.headers:
            self.send_header(name, value)
        if response.stream is not None:
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            sent = 0
            for chunk in response.stream:
                if reset_after is not None and sent + len(chunk) > reset_after:
                    self.wfile.write(b"%x\r\n" % len(chunk) + chunk[:max(0, reset_after - sent)])
                    self.reset()
                    return
                self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
                self.wfile.flush()
                sent += len(chunk)
            self.wfile.write(b"0\r\n\r\n")
            return
        body = response.body_bytes()
        if "gzip" in self.headers.get("Accept-Encoding", "").lower() and body:
            body = gzip.compress(body)
            self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command == "HEAD":
            return
        if reset_after is not None:
            self.wfile.write(body[:reset_after])
            self.reset()
            return
        if truncate_after is not None:
            self.wfile.write(body[:truncate_after])
            self.wfile.flush()
            self.close_connection = True
            return
        self.wfile.write(body)

    def reset(self):
        """Closes with a TCP reset."""
        try:
            self.wfile.flush()
        except OSError:
            pass
        raw = self.request
        try:
            raw.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        except OSError:
            pass
        self.close_connection = True
        try:
            raw.close()
        except OSError:
            pass


class Front:
    """The listeners of one server instance."""

    def __init__(self, app, recorder, faults, certificates, plain_http):
        self.app, self.recorder, self.faults, self.certificates = app, recorder, faults, certificates
        self.contexts = {}
        self.lock = threading.Lock()
        self.servers = []
        self.https_port = self.listen(0, tls=True)
        self.http_port = self.listen(0, tls=False) if plain_http else None

    def tls_context(self):
        kind = self.faults.certificate
        with self.lock:
            context = self.contexts.get(kind)
            if context is None:
                chain, key = self.certificates[kind]
                context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
                context.minimum_version = ssl.TLSVersion.TLSv1_2
                context.load_cert_chain(chain, key)
                self.contexts[kind] = context
            return context

    def listen(self, port, tls):
        server = FrontServer(("127.0.0.1", port), socket.AF_INET, self, tls)
        port = server.server_address[1]
        self.servers.append(server)
        try:  # localhost is ::1 too on a standard Debian; welcome, not required
            self.servers.append(FrontServer(("::1", port), socket.AF_INET6, self, tls))
        except OSError:
            pass
        return port

    def start(self):
        for server in self.servers:
            threading.Thread(target=server.serve_forever, daemon=True, name="front").start()

    def stop(self):
        for server in self.servers:
            server.shutdown()
            server.server_close()
