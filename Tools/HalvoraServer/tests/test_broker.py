"""The broker beside the server: TLS, and the chat messages, typing and
presence the server publishes when the world changes."""
import json
import unittest

from tests.support import ServerTestCase, broker_available

TOPICS = ["/brenik_message_notifications", "/brenik_typing_notifications", "/brenik_presence"]


@unittest.skipUnless(broker_available(), "mosquitto is not installed (under CI this is a failure)")
class BrokerTests(ServerTestCase):
    def receive(self, client, topic):
        while True:
            got = client.receive(timeout=20)
            self.assertIsNotNone(got, f"nothing on {topic}")
            if got[0] == topic:
                return json.loads(got[1]), got[2]

    def test_presence_list_is_retained_for_new_subscribers(self):
        client = self.server.mqtt("presence-reader")
        try:
            client.subscribe(["/brenik_presence"])
            payload, retained = self.receive(client, "/brenik_presence")
            self.assertTrue(retained)
            self.assertEqual(payload["list_type"], "full")
            self.assertIn({"u": 100002, "p": 2, "d": 1, "l": 1400000000}, payload["list"])
            self.server.control("POST", "/presence", {"user": "100003", "state": 2})
            payload, _ = self.receive(client, "/brenik_presence")
            entry = [e for e in payload["list"] if e["u"] == 100003][0]
            self.assertEqual(entry["p"], 2)
        finally:
            client.close()

    def test_messages_and_typing_are_published(self):
        client = self.server.mqtt("chat-reader")
        try:
            client.subscribe(TOPICS[:2], qos=1)
            status, message = self.server.control("POST", "/chat/message", {
                "thread": "t.200001.100002", "sender": "100002", "text": "Still open?"})
            self.assertEqual(status, 200)
            payload, _ = self.receive(client, "/brenik_message_notifications")
            self.assertEqual(payload["t"], 1)
            self.assertEqual((payload["p"]["message_id"], payload["p"]["body"], payload["p"]["sender_hvid"]),
                             (message["id"], "Still open?", 100002))
            self.server.control("POST", "/chat/typing", {"thread": "t.200001.100002", "sender": "100002", "state": 1})
            payload, _ = self.receive(client, "/brenik_typing_notifications")
            self.assertEqual((payload["sender_hvid"], payload["state"]), (100002, 1))
        finally:
            client.close()
        published = self.server.control("GET", "/published")[1]
        self.assertEqual([p["topic"] for p in published if p["topic"] != "/brenik_presence"], TOPICS[:2])

    def test_unknown_thread_is_refused(self):
        status, _ = self.server.control("POST", "/chat/message", {"thread": "nope", "sender": "1", "text": "x"})
        self.assertEqual(status, 400)
