"""Faults injected per server: delays, resets mid-body, truncated bodies,
wrong content types, 5xx bursts, dropped connections, bad certificates."""
import http.client
import socket
import ssl
import time

from tests.support import ADMIN, ServerTestCase

ME = {"match": {"path": "me", "method": "GET"}}


class FaultTests(ServerTestCase):
    def me(self):
        return self.server.request("GET", "me", {"access_token": ADMIN})

    def test_delay(self):
        self.server.set_faults({"rules": [dict(ME, delay=0.4, times=1)]})
        began = time.monotonic()
        status, _, _ = self.me()
        self.assertGreaterEqual(time.monotonic() - began, 0.4)
        self.assertEqual(status, 200)

    def test_burst_of_server_errors_then_recovery(self):
        self.server.set_faults({"rules": [dict(ME, skip=1, times=2, status=503)]})
        statuses = [self.me()[0] for _ in range(4)]
        self.assertEqual(statuses, [200, 503, 503, 200])
        _, _, body = self.server.request("GET", "me", {"access_token": ADMIN})
        self.assertEqual(body["id"], "100001")

    def test_error_status_carries_a_transient_error_body(self):
        self.server.set_faults({"rules": [dict(ME, status=500)]})
        status, headers, body = self.me()
        self.assertEqual((status, body["error"]["is_transient"]), (500, True))
        self.assertTrue(headers["content-type"].startswith("application/json"))

    def test_wrong_content_type(self):
        self.server.set_faults({"rules": [dict(ME, content_type="text/html")]})
        _, headers, body = self.me()
        self.assertEqual(headers["content-type"], "text/html")
        self.assertEqual(body["id"], "100001", "the body is unchanged")

    def test_truncated_body(self):
        self.server.set_faults({"rules": [dict(ME, truncate_after=10)]})
        with self.assertRaises(http.client.IncompleteRead) as raised:
            self.me()
        self.assertEqual(len(raised.exception.partial), 10)

    def test_reset_mid_body_and_drop(self):
        for rule in (dict(ME, reset_after=5), dict(ME, drop=True)):
            with self.subTest(rule):
                self.server.set_faults({"rules": [rule]})
                with self.assertRaises((ConnectionError, http.client.HTTPException, ssl.SSLError, OSError)):
                    self.me()

    def test_rules_match_by_parameters(self):
        self.server.set_faults({"rules": [{"match": {"path": "graphql/", "params": {"query_name": "HVSlow"}},
                                           "status": 502}]})
        self.assertEqual(self.server.graphql("node(100001){id}", query_name="HVSlow")[0], 502)
        self.assertEqual(self.server.graphql("node(100001){id}", query_name="HVFast")[0], 200)

    def test_bad_certificates(self):
        for kind, reason in (("untrusted", "self-signed certificate in certificate chain"), ("expired", "expired"),
                             ("wrong_host", "Hostname mismatch")):
            with self.subTest(kind):
                self.server.set_faults({"certificate": kind})
                with self.assertRaises(ssl.SSLCertVerificationError) as raised:
                    self.me()
                self.assertIn(reason, str(raised.exception))
        self.server.set_faults({"certificate": "good"})
        self.assertEqual(self.me()[0], 200)

    def test_bad_plans_are_refused(self):
        for plan in ({"certificate": "forged"}, {"rules": [{"explode": True}]}, {"rules": "all"}):
            with self.subTest(plan):
                status, _ = self.server.control("POST", "/faults", plan)
                self.assertEqual(status, 400)


class RobustnessTests(ServerTestCase):
    def raw(self, data):
        with socket.create_connection(("127.0.0.1", self.server.endpoint["http_port"]), timeout=10) as s:
            s.sendall(data)
            s.shutdown(socket.SHUT_WR)
            answer = b""
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    return answer
                answer += chunk

    def test_malformed_requests_get_error_answers(self):
        cases = [
            ("garbage request line", b"\x00\x01 nonsense\r\n\r\n", b"400"),
            ("bad content length", b"POST /me HTTP/1.1\r\nHost: x\r\nContent-Length: zz\r\n\r\n", b"400"),
            ("bad gzip", b"POST /graphql/ HTTP/1.1\r\nHost: x\r\nContent-Encoding: gzip\r\nContent-Length: 3\r\n\r\nabc", b"400"),
            ("multipart without boundary", b"POST /me HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data\r\n"
                                           b"Content-Length: 3\r\n\r\nabc", b"400"),
            ("bad chunked body", b"POST /me HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", b"400"),
            ("non-utf8 form", b"POST /me HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n\xff\xfe", b"400"),
        ]
        for name, data, status in cases:
            with self.subTest(name):
                answer = self.raw(data)
                self.assertIn(status, answer.split(b"\r\n", 1)[0])
                self.assertIn(b'"error"', answer)
        self.assertEqual(self.server.request("GET", "me", {"access_token": ADMIN})[0], 200, "still serving")

    def test_nonsense_values_get_error_answers(self):
        cases = [("GET", "me/accounts/extra/parts", {}), ("POST", "200001/feed", {}),
                 ("GET", "200001/no_such_edge", {}), ("POST", "300001/promotions", {"ad_account_id": "350001", "budget": "x"}),
                 ("GET", "graphql/", {"query_id": ""}), ("PUT", "", {"batch": "[]"})]
        for method, path, params in cases:
            with self.subTest(path):
                status, _, body = self.server.request(method, path, dict(params, access_token=ADMIN))
                self.assertGreaterEqual(status, 400)
                self.assertIn("error", body)
