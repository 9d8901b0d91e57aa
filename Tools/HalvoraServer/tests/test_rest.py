"""Signing of the REST methods, tokens and the REST and graph error shapes."""
import unittest

from halvora import signing
from tests.support import ADMIN, APP_SECRET, Server, ServerTestCase, default_fixture, signed


class SignatureTests(unittest.TestCase):
    def test_signature_covers_text_values_in_case_insensitive_key_order(self):
        params = {"c": "3", "B": "2", "a": "1", "n": 5}
        expected = signing.signature({"a": "1", "B": "2", "c": "3"}, "s")
        self.assertEqual(signing.signature(params, "s"), expected)
        import hashlib
        self.assertEqual(expected, hashlib.md5(b"a=1B=2c=3s").hexdigest())
        self.assertTrue(signing.is_valid(dict(params, sig=expected), "s"))
        self.assertFalse(signing.is_valid(dict(params, sig=expected), "other"))
        self.assertFalse(signing.is_valid(dict(params, a="changed", sig=expected), "s"))


class RestTests(ServerTestCase):
    def login(self, params):
        return self.server.request("POST", "method/auth.login", params)

    def test_login_is_signed(self):
        base = {"email": "ada@trellion.test", "password": "test-password", "format": "json", "method": "auth.login"}
        cases = [
            ("signed", signed(base), 200, None),
            ("unsigned", base, 200, 104),
            ("wrong secret", signed(base, "not-the-secret"), 200, 104),
            ("tampered after signing", dict(signed(base), email="other@trellion.test"), 200, 104),
            ("wrong password", signed(dict(base, password="nope")), 200, 401),
            ("signed for another method", signed(dict(base, method="auth.logout")), 200, 104),
        ]
        for name, params, status, code in cases:
            with self.subTest(name):
                got_status, _, body = self.login(params)
                self.assertEqual(got_status, status)
                if code is None:
                    self.assertEqual(body["access_token"], ADMIN)
                    self.assertEqual(body["uid"], 100001)
                else:
                    self.assertEqual(body["error_code"], code, body)
                    self.assertIn("error_msg", body)

    def test_failed_login_carries_error_data_as_json_text(self):
        _, _, body = self.login(signed({"email": "ada@trellion.test", "password": "x", "method": "auth.login"}))
        import json
        self.assertEqual(json.loads(body["error_data"])["error_title"], "Incorrect Password")

    def test_rest_methods_need_a_valid_token(self):
        cases = [
            ("no token", {}, 104),
            ("unknown token", {"access_token": "nobody"}, 190),
            ("expired token", {"access_token": "trellion-expired-token"}, 190),
            ("revoked token", {"access_token": "trellion-revoked-token"}, 190),
        ]
        for name, params, code in cases:
            with self.subTest(name):
                status, _, body = self.server.request("GET", "method/logging.clientevent", params)
                self.assertEqual(status, 200)
                self.assertEqual(body["error_code"], code)

    def test_unknown_method_and_multiquery(self):
        _, _, body = self.server.request("GET", "method/no.such", {"access_token": ADMIN})
        self.assertEqual(body["error_code"], 3)
        _, _, body = self.server.request("GET", "method/zql.multiquery", {
            "access_token": ADMIN, "queries": '{"a":"SELECT x FROM notification","b":"SELECT y FROM user"}'})
        self.assertEqual(body, [{"name": "a", "zql_result_set": [{"notification_id": "360001", "is_unread": 1},
                                                                   {"notification_id": "360002", "is_unread": 1}]},
                                {"name": "b", "zql_result_set": []}])

    def test_logout_revokes_the_token(self):
        server = Server(default_fixture(), broker=False)
        try:
            status, _, body = server.request("POST", "method/auth.expireSession", {"access_token": ADMIN})
            self.assertEqual(body, True)
            _, _, body = server.request("GET", "me", {"access_token": ADMIN})
            self.assertEqual((body["error"]["code"], body["error"]["error_subcode"]), (190, 458))
        finally:
            server.stop()


class TokenTests(ServerTestCase):
    def test_graph_token_errors(self):
        cases = [
            ("no token", {}, 104, None),
            ("unknown", {"access_token": "nobody"}, 190, 467),
            ("expired", {"access_token": "trellion-expired-token"}, 190, 463),
            ("revoked", {"access_token": "trellion-revoked-token"}, 190, 458),
        ]
        for name, params, code, subcode in cases:
            with self.subTest(name):
                status, _, body = self.server.request("GET", "me", params)
                self.assertEqual(status, 400)
                self.assertEqual(body["error"]["code"], code)
                self.assertEqual(body["error"].get("error_subcode"), subcode)
                self.assertEqual(body["error"]["type"], "OAuthException")

    def test_renewed_token_comes_in_the_header_and_works(self):
        _, headers, body = self.server.request("GET", "me", {"access_token": "trellion-renewing-token"})
        self.assertEqual(body["id"], "100001")
        renewed = headers["x-hv-updated-access-token"]
        _, headers, body = self.server.request("GET", "me", {"access_token": renewed})
        self.assertEqual(body["id"], "100001")
        self.assertNotIn("x-hv-updated-access-token", headers)

    def test_token_in_authorization_header(self):
        _, _, body = self.server.request("GET", "me", headers={"Authorization": f"OAuth {ADMIN}"})
        self.assertEqual(body["name"], "Ada Admin")


class RateLimitTests(unittest.TestCase):
    def test_requests_over_the_rate_are_refused(self):
        fixture = default_fixture()
        fixture["limits"] = {"rate": {"requests": 3, "window_seconds": 600}}
        server = Server(fixture, broker=False)
        try:
            codes = [server.request("GET", "me", {"access_token": ADMIN})[2].get("error", {}).get("code")
                     for _ in range(4)]
            self.assertEqual(codes, [None, None, None, 17])
            _, _, body = server.request("GET", "me", {"access_token": "trellion-fan-token"})
            self.assertEqual(body["id"], "100002")  # counted per token
        finally:
            server.stop()
