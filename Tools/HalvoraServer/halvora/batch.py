"""Batches: a POST to "/" whose "batch" parameter is a JSON array of items
{"method", "relative_url", "body", "name", "depends_on",
"omit_response_on_success", "attached_files", "continue_if_truthy"}.

Items run in order. "{result=NAME:$.path}" in an item's URL or body is
replaced by the value at that path in the answer of the earlier item NAME
(a list gives its elements joined by ","). An item whose "depends_on"
item failed or did not run fails itself; an item whose
"continue_if_truthy" path is falsy does not run (null). A named item that a
later item refers to (by depends_on, a result reference or a condition)
is answered null on success unless it says "omit_response_on_success":
false. The answer is an array of elements {"code", "headers": [{"name",
"value"}], "body": JSON text}, one per item, plus the device API element
when "device_api" was given; with "flush" = "1" each element goes out as
soon as it is ready, as a line {"NAME": element} in a chunked body."""
import json
import re
import urllib.parse

from . import errors
from .messages import Request, Response, parse_query

MAX_ITEMS = 50
_REFERENCE = re.compile(r"\{result=([^:}]+):(\$[^}]*)\}")


class _Failed(Exception):
    def __init__(self, element):
        super().__init__("batch item failed")
        self.element = element


def json_path(value, path):
    """$.a.b, $.a[0].b, $.a.*.b; None when the path leads nowhere."""
    if not path.startswith("$"):
        return None
    tokens = re.findall(r"\.([^.\[\]]+)|\[(\d+|\*)\]", path[1:])
    values, many = [value], False
    for name, index in tokens:
        key = name or index
        next_values = []
        for current in values:
            if key == "*":
                many = True
                if isinstance(current, list):
                    next_values.extend(current)
                elif isinstance(current, dict):
                    next_values.extend(current.values())
            elif isinstance(current, dict) and key in current:
                next_values.append(current[key])
            elif isinstance(current, list) and key.isdigit() and int(key) < len(current):
                next_values.append(current[int(key)])
        values = next_values
    if not values:
        return None
    return values if many else values[0]


def truthy(value):
    return bool(value) and value not in ("false", "0")


def _as_text(value):
    if isinstance(value, list):
        return ",".join(_as_text(v) for v in value)
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, (dict,)):
        return json.dumps(value, separators=(",", ":"))
    return str(value)


def _error_element(error):
    return {"code": error.status, "headers": [{"name": "Content-Type", "value": "application/json"}],
            "body": json.dumps(error.body, separators=(",", ":"))}


def _failed(value):
    return isinstance(value, dict) and ("error" in value or "error_code" in value)


class BatchEngine:
    def __init__(self, dispatch):
        self.dispatch = dispatch  # Request -> Response, raising ApiError

    def parse(self, request):
        text = request.params.get("batch")
        if not text:
            raise errors.bad_batch_error(1, "The parameter batch is required")
        try:
            items = json.loads(text)
        except ValueError:
            raise errors.bad_batch_error(1, "The parameter batch is not valid JSON")
        if not isinstance(items, list) or not items:
            raise errors.bad_batch_error(1, "The parameter batch must be a non-empty JSON array")
        if len(items) > MAX_ITEMS:
            raise errors.bad_batch_error(1, f"Too many requests in batch message. Maximum batch size is {MAX_ITEMS}")
        for index, item in enumerate(items):
            if not isinstance(item, dict) or not isinstance(item.get("relative_url"), str):
                raise errors.bad_batch_error(1, f"Batch item {index} needs a relative_url")
            if not isinstance(item.get("method", "GET"), str):
                raise errors.bad_batch_error(1, f"Batch item {index} has a bad method")
        return items

    def handle(self, request):
        items = self.parse(request)
        device_api = request.params.get("device_api")
        if request.params.get("flush") == "1":
            response = Response(200, content_type="application/json")
            response.stream = self.stream(request, items)
            return response
        elements = [element for _, element in self.run(request, items)]
        if device_api is not None:
            elements.append(self.device_api_element(device_api))
        return Response(200, elements)

    def stream(self, request, items):
        for index, (name, element) in enumerate(self.run(request, items)):
            line = json.dumps({name if name is not None else str(index): element}, separators=(",", ":"))
            yield (line + "\r\n").encode("utf-8")

    @staticmethod
    def device_api_element(text):
        try:
            call = json.loads(text)
        except ValueError:
            call = None
        if not isinstance(call, dict) or not call.get("method"):
            return {"response_type": "device_api", "internal_result": {"control": None, "response": None},
                    "api_error_response": {"domain": "halvora.device_api", "code": 1, "message": "bad device_api"}}
        return {"response_type": "device_api", "internal_result": {"control": "ok", "response": call["method"]},
                "api_success_response": {"method": call["method"]}}

    @staticmethod
    def referenced_names(items):
        names = set()
        for item in items:
            if isinstance(item.get("depends_on"), str):
                names.add(item["depends_on"])
            for text in (item.get("relative_url", ""), item.get("body") or "", item.get("continue_if_truthy") or ""):
                names.update(match.group(1) for match in _REFERENCE.finditer(str(text)))
            condition = item.get("continue_if_truthy")
            if isinstance(condition, str) and ":" in condition:
                names.add(condition.split(":", 1)[0])
        return names

    def run(self, request, items):
        """Yields (name, element) per item, as each finishes."""
        referenced = self.referenced_names(items)
        results = {}  # name -> (ok, value)
        for item in items:
            name = item.get("name") if isinstance(item.get("name"), str) else None
            try:
                ok, value, element = self.run_item(request, item, results)
            except _Failed as failure:
                ok, value, element = False, None, failure.element
            except errors.ApiError as error:
                ok, value, element = False, error.body, _error_element(error)
            if name is not None:
                results[name] = (ok, value)
            if ok and element is not None and name in referenced and item.get("omit_response_on_success") is not False:
                element = None
            yield name, element

    def substitute(self, text, results):
        def value(match):
            name, path = match.group(1), match.group(2)
            found = results.get(name)
            if found is None or not found[0]:
                raise _Failed(_error_element(errors.graph_error(
                    errors.BAD_PARAMETER, f"Cannot resolve {match.group(0)}: no successful request named {name}",
                    "GraphBatchException")))
            resolved = json_path(found[1], path)
            if resolved is None:
                raise _Failed(_error_element(errors.graph_error(
                    errors.BAD_PARAMETER, f"Cannot resolve {match.group(0)}: the path leads nowhere",
                    "GraphBatchException")))
            return _as_text(resolved)
        return _REFERENCE.sub(value, text)

    def run_item(self, request, item, results):
        parent = item.get("depends_on")
        if parent is not None:
            found = results.get(parent)
            if found is None or not found[0]:
                raise _Failed(_error_element(errors.graph_error(
                    errors.BAD_PARAMETER, f"The request {parent} this request depends on did not succeed",
                    "GraphBatchException")))
        condition = item.get("continue_if_truthy")
        if isinstance(condition, str) and ":" in condition:
            name, path = condition.split(":", 1)
            found = results.get(name)
            if found is None or not found[0] or not truthy(json_path(found[1], path)):
                return False, None, None
        # References are found in the decoded values: the client percent-escapes them.
        path, _, query = item["relative_url"].partition("?")
        path = self.substitute(urllib.parse.unquote(path), results)
        params = parse_query(query)
        params.update(parse_query(item["body"] if isinstance(item.get("body"), str) else ""))
        params = {key: self.substitute(value, results) if isinstance(value, str) else
                  [self.substitute(v, results) for v in value] for key, value in params.items()}
        if "access_token" not in params and request.params.get("access_token"):
            params["access_token"] = request.params["access_token"]
        files = {}
        for key in str(item.get("attached_files") or "").split(","):
            if key and key in request.files:
                files[key] = request.files[key]
        headers = {k: v for k, v in request.headers.items() if k == "authorization"}
        inner = Request(item.get("method", "GET"), path, params, files, headers,
                        batch_item=item.get("name"))
        response = self.dispatch(inner)
        value = response.value if response.raw is None else response.body_text()
        element = {"code": response.status,
                   "headers": [{"name": k, "value": v} for k, v in
                               [("Content-Type", response.content_type)] + response.headers],
                   "body": response.body_text()}
        ok = response.status < 400 and not _failed(value)
        return ok, value, element
