"""One server instance: state directory, certificates, fixture world,
HTTPS front, broker and control port; the ready line and the port file."""
import json
import os
import sys
import threading

from .app import HalvoraApp
from .broker import Broker
from .certificates import CertificateAuthority
from .control import ControlServer
from .faults import Faults
from .http_front import Front
from .recorder import Recorder

READY_PREFIX = "HALVORA-READY "
REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
DATA = os.path.join(REPOSITORY, "Data")
DEFAULT_FIXTURE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "fixtures", "default.json")


def load_json(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


class Instance:
    def __init__(self, state_dir, fixture, faults=None, app_secret="", plain_http=False, broker=True):
        self.state_dir = os.path.abspath(state_dir)
        os.makedirs(self.state_dir, exist_ok=True)
        self.stopped = threading.Event()
        authority = CertificateAuthority(os.path.join(self.state_dir, "tls"))
        self.certificates = authority.make()
        self.ca_file = authority.ca_file
        self.app = HalvoraApp.load(os.path.join(DATA, "model"), os.path.join(DATA, "operations"), fixture, app_secret)
        self.world = self.app.world
        self.faults = Faults(faults)
        self.recorder = Recorder(os.path.join(self.state_dir, "requests.jsonl"))
        self.broker = None
        if broker:
            chain, key = self.certificates["good"]
            self.broker = Broker(self.state_dir, chain, key, self.ca_file).start()
            self.world.on_change(self.broker.on_world_change(self.world))
            self.broker.publish("/brenik_presence", {"list_type": "full", "list": self.world.presence_list()},
                                retain=True)
        self.front = Front(self.app, self.recorder, self.faults, self.certificates, plain_http)
        self.control = ControlServer(self)
        self.front.start()
        threading.Thread(target=self.control.serve_forever, daemon=True, name="control").start()

    def endpoint(self):
        return {
            "host": "localhost",
            "https_port": self.front.https_port,
            "http_port": self.front.http_port,
            "mqtt_port": self.broker.port if self.broker else None,
            "control_port": self.control.server_address[1],
            "ca_file": self.ca_file,
            "state_dir": self.state_dir,
            "requests_file": self.recorder.path,
            "pid": os.getpid(),
        }

    def announce(self, port_file=None):
        """Writes the port file(s) atomically, then the ready line."""
        endpoint = self.endpoint()
        for path in filter(None, [os.path.join(self.state_dir, "server.json"), port_file]):
            temporary = path + ".tmp"
            with open(temporary, "w", encoding="utf-8") as f:
                json.dump(endpoint, f, indent=2)
            os.replace(temporary, path)
        sys.stdout.write(READY_PREFIX + json.dumps(endpoint) + "\n")
        sys.stdout.flush()
        return endpoint

    def stop(self):
        if self.stopped.is_set():
            return
        self.front.stop()
        self.control.shutdown()
        if self.broker:
            self.broker.stop()
        self.stopped.set()
