"""The MQTT broker beside the server: Debian's mosquitto with its own
configuration in the state directory, TLS on a loopback port, started and
stopped by the server. The server connects to it and publishes chat
messages, typing and presence of the fixture world when they change.

The broker accepts any client name and password: it is a loopback test
peer without an authentication plug-in."""
import json
import os
import pwd
import shutil
import socket
import subprocess
import threading
import time

from .mqtt import MqttClient, MqttError

MESSAGE_TOPIC = "/brenik_message_notifications"
TYPING_TOPIC = "/brenik_typing_notifications"
PRESENCE_TOPIC = "/brenik_presence"


class BrokerError(RuntimeError):
    pass


def find_mosquitto():
    for candidate in ("/usr/sbin/mosquitto", shutil.which("mosquitto")):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    return None


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Broker:
    def __init__(self, state_dir, chain_file, key_file, ca_file):
        self.state_dir, self.chain_file, self.key_file, self.ca_file = state_dir, chain_file, key_file, ca_file
        self.process = None
        self.port = None
        self.client = None
        self.published = []
        self.lock = threading.Lock()

    def start(self, wait_seconds=15.0):
        binary = find_mosquitto()
        if binary is None:
            raise BrokerError("mosquitto is not installed (Tools/install-deps.sh installs it)")
        failure = ""
        for _ in range(3):
            self.port = free_port()
            config = os.path.join(self.state_dir, "mosquitto.conf")
            log = os.path.join(self.state_dir, "mosquitto.log")
            with open(config, "w", encoding="utf-8") as f:
                f.write("per_listener_settings false\nallow_anonymous true\npersistence false\n"
                        f"log_dest file {log}\nlog_type error\nlog_type warning\nlog_type notice\n"
                        f"user {pwd.getpwuid(os.geteuid()).pw_name}\n"
                        f"listener {self.port} 127.0.0.1\n"
                        f"cafile {self.ca_file}\ncertfile {self.chain_file}\nkeyfile {self.key_file}\n"
                        "tls_version tlsv1.2\n")
            self.process = subprocess.Popen([binary, "-c", config], stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + wait_seconds
            while time.monotonic() < deadline and self.process.poll() is None:
                try:
                    self.client = MqttClient("127.0.0.1", self.port, self.ca_file, "halvora-server").connect()
                    return self
                except (OSError, MqttError) as error:
                    failure = str(error)
                    time.sleep(0.05)
            failure = self._log_tail(log) or failure
            self.stop()
        raise BrokerError(f"mosquitto did not start: {failure}")

    @staticmethod
    def _log_tail(path):
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                return f.read()[-2000:]
        except OSError:
            return ""

    def stop(self):
        if self.client is not None:
            self.client.close()
            self.client = None
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process = None

    def publish(self, topic, value, retain=False):
        payload = json.dumps(value, separators=(",", ":"))
        with self.lock:
            self.published.append({"topic": topic, "payload": value, "retain": retain})
            if self.client is not None:
                self.client.publish(topic, payload, qos=1, retain=retain)

    def on_world_change(self, world):
        """The listener that turns world events into publications."""
        def listener(event, details):
            if event == "message":
                message = details["message"]
                sender = world.get(message["sender"]) or {}
                self.publish(MESSAGE_TOPIC, {"t": 1, "p": {
                    "thread_id": details["thread"], "message_id": message["id"],
                    "sender_hvid": int(message["sender"]) if message["sender"].isdigit() else message["sender"],
                    "sender_name": sender.get("name"), "body": message["text"], "timestamp": message["timestamp"],
                    "participants": details["participants"]}})
            elif event == "typing":
                self.publish(TYPING_TOPIC, {"sender_hvid": int(details["sender"]) if details["sender"].isdigit()
                                            else details["sender"], "state": details["state"],
                                            "thread_id": details["thread"]})
            elif event == "presence":
                self.publish(PRESENCE_TOPIC, {"list_type": "full", "list": world.presence_list()}, retain=True)
        return listener
