"""A small MQTT client over TLS (protocol 3.1.1): connect, publish (QoS 0
and 1), subscribe, receive. The server publishes with it; the tests
subscribe with it."""
import queue
import socket
import ssl
import struct
import threading

CONNECT, CONNACK, PUBLISH, PUBACK, SUBSCRIBE, SUBACK, PINGREQ, PINGRESP, DISCONNECT = 1, 2, 3, 4, 8, 9, 12, 13, 14


class MqttError(RuntimeError):
    pass


def _string(text):
    data = text.encode("utf-8")
    return struct.pack("!H", len(data)) + data


def _packet(kind, flags, body):
    length, encoded = len(body), bytearray()
    while True:
        byte, length = length % 128, length // 128
        encoded.append(byte | (0x80 if length else 0))
        if not length:
            break
    return bytes([(kind << 4) | flags]) + bytes(encoded) + body


class MqttClient:
    def __init__(self, host, port, ca_file, client_id, username=None, password=None, keepalive=60, timeout=10.0):
        self.host, self.port, self.ca_file = host, port, ca_file
        self.client_id, self.username, self.password = client_id, username, password
        self.keepalive, self.timeout = keepalive, timeout
        self.messages = queue.Queue()
        self.acks = queue.Queue()
        self.sock = None
        self.write_lock = threading.Lock()
        self.next_id = 1
        self.closed = threading.Event()

    def connect(self):
        context = ssl.create_default_context(cafile=self.ca_file)
        raw = socket.create_connection((self.host, self.port), timeout=self.timeout)
        self.sock = context.wrap_socket(raw, server_hostname="localhost")
        flags = 0x02
        payload = _string(self.client_id)
        if self.username is not None:
            flags |= 0x80
            payload += _string(self.username)
        if self.password is not None:
            flags |= 0x40
            payload += _string(self.password)
        body = _string("MQTT") + bytes([4, flags]) + struct.pack("!H", self.keepalive) + payload
        self.sock.sendall(_packet(CONNECT, 0, body))
        kind, _, body = self._read_packet()
        if kind != CONNACK or len(body) < 2 or body[1] != 0:
            raise MqttError(f"connection refused: {body!r}")
        self.sock.settimeout(None)
        self.reader = threading.Thread(target=self._reader, daemon=True, name="mqtt-reader")
        self.reader.start()
        return self

    def _read_exact(self, count):
        data = b""
        while len(data) < count:
            chunk = self.sock.recv(count - len(data))
            if not chunk:
                raise MqttError("connection closed")
            data += chunk
        return data

    def _read_packet(self):
        header = self._read_exact(1)[0]
        length, shift = 0, 0
        while True:
            byte = self._read_exact(1)[0]
            length |= (byte & 0x7F) << shift
            shift += 7
            if not byte & 0x80:
                break
            if shift > 21:
                raise MqttError("bad remaining length")
        return header >> 4, header & 0x0F, self._read_exact(length) if length else b""

    def _reader(self):
        try:
            while not self.closed.is_set():
                kind, flags, body = self._read_packet()
                if kind == PUBLISH:
                    size = struct.unpack("!H", body[:2])[0]
                    topic = body[2:2 + size].decode("utf-8")
                    rest = body[2 + size:]
                    qos = (flags >> 1) & 3
                    if qos:
                        packet_id, rest = rest[:2], rest[2:]
                        self._send(_packet(PUBACK, 0, packet_id))
                    self.messages.put((topic, rest, bool(flags & 1)))
                elif kind in (PUBACK, SUBACK):
                    self.acks.put((kind, body))
        except (OSError, MqttError, ValueError):
            pass
        finally:
            self.closed.set()

    def _send(self, data):
        with self.write_lock:
            self.sock.sendall(data)

    def _packet_id(self):
        with self.write_lock:
            packet_id = self.next_id
            self.next_id = self.next_id % 65535 + 1
        return packet_id

    def _await(self, kind):
        try:
            got, body = self.acks.get(timeout=self.timeout)
        except queue.Empty:
            raise MqttError("no acknowledgement from the broker")
        if got != kind:
            raise MqttError(f"unexpected packet {got}")
        return body

    def publish(self, topic, payload, qos=0, retain=False):
        if isinstance(payload, str):
            payload = payload.encode("utf-8")
        body = _string(topic)
        if qos:
            body += struct.pack("!H", self._packet_id())
        self._send(_packet(PUBLISH, (qos << 1) | (1 if retain else 0), body + payload))
        if qos:
            self._await(PUBACK)

    def subscribe(self, topics, qos=0):
        body = struct.pack("!H", self._packet_id())
        for topic in topics:
            body += _string(topic) + bytes([qos])
        self._send(_packet(SUBSCRIBE, 0x02, body))
        self._await(SUBACK)

    def ping(self):
        self._send(_packet(PINGREQ, 0, b""))

    def receive(self, timeout):
        """(topic, payload bytes, retained) or None after `timeout` seconds."""
        try:
            return self.messages.get(timeout=timeout)
        except queue.Empty:
            return None

    def close(self):
        if self.sock is None:
            return
        try:
            self._send(_packet(DISCONNECT, 0, b""))
        except OSError:
            pass
        self.closed.set()
        # The reader must be out of recv() before the descriptor is closed:
        # a new socket may get the same number.
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        if getattr(self, "reader", None) is not None and self.reader is not threading.current_thread():
            self.reader.join(timeout=self.timeout)
        try:
            self.sock.close()
        except OSError:
            pass
