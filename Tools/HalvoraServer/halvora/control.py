"""The control port (plain HTTP on 127.0.0.1) through which a test steers
its own server instance:

  GET  /requests?since=N   what the server received after sequence N
  GET  /faults             the fault plan;  POST /faults  replace it
  GET  /published          what the server published on the broker
  GET  /objects/<id>       an object of the world as it is now
  POST /chat/message       {"thread", "sender", "text"}: a new chat message
  POST /chat/typing        {"thread", "sender", "state"}
  POST /presence           {"user", "state"[, "client_type"]}
  POST /shutdown           stops the server"""
import http.server
import json
import threading
import urllib.parse

from .faults import FaultPlanError


class ControlServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, instance):
        self.instance = instance
        super().__init__(("127.0.0.1", 0), ControlHandler)


class ControlHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def answer(self, status, value):
        body = json.dumps(value).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def body(self):
        length = int(self.headers.get("Content-Length") or 0)
        value = json.loads(self.rfile.read(length) or b"{}")
        if not isinstance(value, dict):
            raise ValueError("a JSON object is expected")
        return value

    def do_GET(self):
        instance = self.server.instance
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        if url.path == "/requests":
            return self.answer(200, instance.recorder.since(int(query.get("since", "0"))))
        if url.path == "/faults":
            return self.answer(200, instance.faults.plan())
        if url.path == "/published":
            return self.answer(200, instance.broker.published if instance.broker else [])
        if url.path.startswith("/objects/"):
            found = instance.world.snapshot(url.path[len("/objects/"):])
            return self.answer(200 if found else 404, found)
        if url.path == "/promotions":
            return self.answer(200, instance.world.dump()["promotions"])
        return self.answer(404, {"error": "unknown control path"})

    def do_POST(self):
        instance = self.server.instance
        world = instance.world
        try:
            value = self.body()
            if self.path == "/faults":
                instance.faults.set_plan(value)
            elif self.path == "/chat/message":
                return self.answer(200, world.add_message(value["thread"], value["sender"], value["text"]))
            elif self.path == "/chat/typing":
                world.set_typing(value["thread"], value["sender"], value.get("state", 1))
            elif self.path == "/presence":
                world.set_presence(value["user"], value.get("state", 2), value.get("client_type", 1))
            elif self.path == "/shutdown":
                self.answer(200, True)
                threading.Thread(target=instance.stop, daemon=True).start()
                return
            else:
                return self.answer(404, {"error": "unknown control path"})
        except (ValueError, KeyError, TypeError, FaultPlanError) as error:
            return self.answer(400, {"error": str(error)})
        return self.answer(200, True)
