"""Starts a server instance as its own process for a test and talks to it
only through the ports it reports."""
import gzip
import http.client
import json
import os
import select
import shutil
import ssl
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(os.path.dirname(HERE), "halvora_server.py")
sys.path.insert(0, os.path.dirname(HERE))

from halvora import signing  # noqa: E402
from halvora.broker import find_mosquitto  # noqa: E402
from halvora.mqtt import MqttClient  # noqa: E402

ADMIN = "trellion-admin-token"
APP_SECRET = "trellion-test-app-secret"
START_SECONDS = 60


def broker_available():
    """Under CI a missing broker is a failure, never a skip."""
    return bool(find_mosquitto()) or bool(os.environ.get("CI"))


def default_fixture():
    with open(os.path.join(os.path.dirname(HERE), "fixtures", "default.json"), encoding="utf-8") as f:
        return json.load(f)


class Server:
    def __init__(self, fixture=None, faults=None, broker=None):
        self.directory = tempfile.mkdtemp(prefix="halvora-test-")
        arguments = [sys.executable, SERVER, "--state-dir", os.path.join(self.directory, "state"), "--plain-http"]
        if fixture is not None:
            path = os.path.join(self.directory, "fixture.json")
            with open(path, "w", encoding="utf-8") as f:
                json.dump(fixture, f)
            arguments += ["--fixture", path]
        if faults is not None:
            path = os.path.join(self.directory, "faults.json")
            with open(path, "w", encoding="utf-8") as f:
                json.dump(faults, f)
            arguments += ["--faults", path]
        self.with_broker = broker_available() if broker is None else broker
        if not self.with_broker:
            arguments.append("--no-broker")
        self.process = subprocess.Popen(arguments, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.endpoint = self._await_ready()
        self.context = ssl.create_default_context(cafile=self.endpoint["ca_file"])

    def _await_ready(self):
        deadline = time.monotonic() + START_SECONDS
        line = b""
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.process.stdout], [], [], 0.5)
            if ready:
                line = self.process.stdout.readline()
                if line.startswith(b"HALVORA-READY "):
                    return json.loads(line[len(b"HALVORA-READY "):])
                if not line:
                    break
        self.stop()
        raise RuntimeError(f"the server did not start: {self.process.stderr.read().decode(errors='replace')}")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        for stream in (self.process.stdout, self.process.stderr):
            if stream:
                stream.close()
        shutil.rmtree(self.directory, ignore_errors=True)

    # MARK: - Talking to it

    def connection(self, tls=True, timeout=30):
        if tls:
            return http.client.HTTPSConnection("localhost", self.endpoint["https_port"], context=self.context,
                                               timeout=timeout)
        return http.client.HTTPConnection("127.0.0.1", self.endpoint["http_port"], timeout=timeout)

    def request(self, method, path, params=None, body=None, headers=None, tls=True, query=None):
        """(status, headers dict (lower-case names), parsed JSON or bytes)."""
        headers = dict(headers or {})
        target = "/" + path.lstrip("/")
        if query:
            target += "?" + urllib.parse.urlencode(query)
        if params is not None:
            if method == "GET":
                target += ("&" if "?" in target else "?") + urllib.parse.urlencode(params)
            else:
                body = urllib.parse.urlencode(params).encode()
                headers.setdefault("Content-Type", "application/x-www-form-urlencoded")
        connection = self.connection(tls)
        try:
            connection.request(method, target, body=body, headers=headers)
            response = connection.getresponse()
            data = response.read()
            found = {k.lower(): v for k, v in response.getheaders()}
        finally:
            connection.close()
        if found.get("content-encoding") == "gzip":
            data = gzip.decompress(data)
        try:
            value = json.loads(data)
        except ValueError:
            value = data
        return response.status, found, value

    def graphql(self, text, query_params=None, token=ADMIN, **extra):
        params = {"q": text, "method": "get", "access_token": token}
        if query_params is not None:
            params["query_params"] = json.dumps(query_params)
        params.update(extra)
        return self.request("POST", "graphql/", params)

    def control(self, method, path, value=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.endpoint["control_port"], timeout=30)
        try:
            body = json.dumps(value).encode() if value is not None else None
            connection.request(method, path, body=body, headers={"Content-Type": "application/json"})
            response = connection.getresponse()
            return response.status, json.loads(response.read())
        finally:
            connection.close()

    def set_faults(self, plan):
        status, _ = self.control("POST", "/faults", plan)
        assert status == 200, plan

    def received(self):
        return self.control("GET", "/requests")[1]

    def mqtt(self, client_id="test-client"):
        return MqttClient("localhost", self.endpoint["mqtt_port"], self.endpoint["ca_file"], client_id,
                          username=json.dumps({"u": 100001}), password=ADMIN).connect()


def signed(params, secret=APP_SECRET):
    params = dict(params)
    params["sig"] = signing.signature(params, secret)
    return params


class ServerTestCase(unittest.TestCase):
    """One server per test class; faults are cleared before each test."""
    fixture = None

    @classmethod
    def setUpClass(cls):
        cls.server = Server(cls.fixture)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def setUp(self):
        self.server.set_faults({})
