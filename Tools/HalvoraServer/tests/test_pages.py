"""Web pages of the fixture: HTML by path, without a token."""
from tests.support import ServerTestCase, default_fixture


def fixture():
    world = default_fixture()
    world["pages"] = {"web/hello.html": "<p>h\u00e9llo</p>"}
    return world


class PageTests(ServerTestCase):
    fixture = fixture()

    def test_page_is_served_as_html(self):
        status, headers, body = self.server.request("GET", "web/hello.html")
        self.assertEqual(status, 200)
        self.assertEqual(headers["content-type"], "text/html; charset=utf-8")
        self.assertEqual(body.decode("utf-8"), "<p>h\u00e9llo</p>")

    def test_other_methods_and_paths_are_not_pages(self):
        status, _, body = self.server.request("POST", "web/hello.html", {})
        self.assertNotEqual(status, 200, body)
        status, _, _ = self.server.request("GET", "web/missing.html")
        self.assertNotEqual(status, 200)
