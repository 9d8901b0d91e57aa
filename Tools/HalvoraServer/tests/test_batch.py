"""Batches: dependencies, result substitution, omitted responses, failures,
conditions, attached files, and the flushed form with chunked lines."""
import gzip
import json
import urllib.parse

from tests.support import ADMIN, ServerTestCase


def batch(server, items, **extra):
    params = {"batch": json.dumps(items), "access_token": ADMIN}
    params.update(extra)
    return server.request("POST", "", params)


def body_of(element):
    return json.loads(element["body"])


class BatchTests(ServerTestCase):
    def test_dependency_with_result_substitution(self):
        items = [
            {"method": "POST", "relative_url": "200002/feed", "body": "message=Batch+post", "name": "statusUpdate"},
            {"method": "POST", "relative_url": "{result=statusUpdate:$.id}/comments", "body": "message=First",
             "name": "comment", "depends_on": "statusUpdate", "omit_response_on_success": False},
            {"method": "GET", "relative_url": "{result=statusUpdate:$.id}?fields=message"},
        ]
        status, _, elements = batch(self.server, items)
        self.assertEqual(status, 200)
        self.assertEqual(len(elements), 3)
        self.assertIsNone(elements[0], "a referenced item is omitted on success")
        comment = body_of(elements[1])["id"]
        self.assertEqual(elements[1]["code"], 200)
        self.assertIn({"name": "Content-Type", "value": "application/json"}, elements[1]["headers"])
        story = body_of(elements[2])
        self.assertEqual(story["message"], "Batch post")
        _, feedback = self.server.control("GET", f"/objects/{self.server.control('GET', '/objects/' + story['id'])[1]['feedback']}")
        self.assertEqual(feedback["top_level_comments"], [comment])

    def test_referenced_item_kept_when_asked(self):
        items = [{"method": "GET", "relative_url": "me", "name": "me", "omit_response_on_success": False},
                 {"method": "GET", "relative_url": "{result=me:$.friends.*.id}?fields=name", "depends_on": "me"}]
        _, _, elements = batch(self.server, items)
        self.assertEqual(body_of(elements[0])["id"], "100001")
        self.assertEqual(elements[1]["code"], 400, "a list path joins its values: 100002,100003 is no object id")

    def test_failures_stay_with_their_item_and_their_dependents(self):
        items = [{"method": "GET", "relative_url": "999999", "name": "missing"},
                 {"method": "GET", "relative_url": "me?fields=name", "depends_on": "missing"},
                 {"method": "GET", "relative_url": "{result=missing:$.id}"},
                 {"method": "GET", "relative_url": "me?fields=name", "name": "ok"}]
        _, _, elements = batch(self.server, items)
        self.assertEqual(body_of(elements[0])["error"]["code"], 100)
        self.assertEqual(elements[1]["code"], 400)
        self.assertIn("did not succeed", body_of(elements[1])["error"]["message"])
        self.assertIn("Cannot resolve", body_of(elements[2])["error"]["message"])
        self.assertEqual(body_of(elements[3]), {"id": "100001", "name": "Ada Admin"}, "unreferenced names are answered")

    def test_continue_if_truthy_pages_only_while_there_is_a_next_page(self):
        text = ("node(200001){recent_stories.first(<n>)%s{page_info{has_next_page,end_cursor},"
                "nodes{id}}}")
        def item(name, n, after=None, parent=None):
            query = text % (f".after({after})" if after else "")
            entry = {"method": "POST", "relative_url": "graphql/", "name": name, "omit_response_on_success": False,
                     "body": urllib.parse.urlencode({"q": query, "method": "get", "query_params": json.dumps({"n": n})})}
            if parent:
                entry.update(depends_on=parent, continue_if_truthy=f"{parent}:$.200001.recent_stories.page_info.has_next_page")
            return entry
        items = [item("BATCH_0", 3),
                 item("BATCH_1", 3, "{result=BATCH_0:$.200001.recent_stories.page_info.end_cursor}", "BATCH_0"),
                 item("BATCH_2", 3, "{result=BATCH_1:$.200001.recent_stories.page_info.end_cursor}", "BATCH_1")]
        _, _, elements = batch(self.server, items)
        self.assertEqual([e["code"] for e in elements[:2]], [200, 200], elements)
        ids = [[n["id"] for n in body_of(el)["200001"]["recent_stories"]["nodes"]] for el in elements[:2]]
        self.assertEqual(ids, [["300001", "300002", "300004"], ["300005"]])
        self.assertIsNone(elements[2], "the third page does not run: the second has no next page")

    def test_flushed_batch_sends_one_line_per_item(self):
        items = [{"method": "GET", "relative_url": "me?fields=name", "name": "BATCH_0"},
                 {"method": "GET", "relative_url": "200001?fields=name", "name": "BATCH_1"}]
        connection = self.server.connection()
        body = urllib.parse.urlencode({"batch": json.dumps(items), "flush": "1", "access_token": ADMIN})
        connection.request("POST", "/", body=body, headers={"Content-Type": "application/x-www-form-urlencoded"})
        response = connection.getresponse()
        self.assertEqual(response.getheader("Transfer-Encoding"), "chunked")
        self.assertEqual(response.getheader("Content-Type").split(";")[0], "application/json")
        text = response.read().decode()
        connection.close()
        lines = [json.loads(line) for line in text.split("\r\n") if line]
        self.assertEqual([list(line) for line in lines], [["BATCH_0"], ["BATCH_1"]])
        self.assertEqual(body_of(lines[1]["BATCH_1"])["name"], "Harbor Bakery")

    def test_bad_batches_get_the_bad_batch_shape(self):
        cases = [("missing", None), ("not json", "[{"), ("not a list", "{}"), ("no url", '[{"method":"GET"}]'),
                 ("too many", json.dumps([{"relative_url": "me"}] * 51))]
        for name, text in cases:
            with self.subTest(name):
                params = {"access_token": ADMIN}
                if text is not None:
                    params["batch"] = text
                status, _, body = self.server.request("POST", "", params)
                self.assertEqual(status, 400)
                self.assertEqual(body["error"], 1)
                self.assertIn("error_description", body)

    def test_attached_files_in_an_unterminated_gzip_multipart_body(self):
        boundary = "B0undaryB0undary"
        items = [{"method": "POST", "relative_url": "200001/photos", "body": "message=Oven", "attached_files": "source"}]
        parts = [("batch", "text/plain", None, json.dumps(items).encode()),
                 ("access_token", "text/plain", None, ADMIN.encode()),
                 ("source", "application/gzip", "source", gzip.compress(b"\xff\xd8jpeg bytes"))]
        body = b"--" + boundary.encode() + b"\r\n"
        for name, kind, filename, data in parts:
            if filename:
                body += (f'Content-Disposition: form-data; name="{name}"; filename="{filename}"\r\n'
                         f"Content-Type: {kind}\r\n\r\n").encode()
            else:
                body += f'Content-Disposition: form-data; name="{name}"\r\n\r\n'.encode()
            body += data + b"\r\n--" + boundary.encode() + b"\r\n"  # no closing delimiter, as the client writes
        status, _, elements = self.server.request("POST", "", body=gzip.compress(body), headers={
            "Content-Type": f"multipart/form-data; boundary={boundary}", "Content-Encoding": "gzip"})
        self.assertEqual(status, 200, elements)
        photo = body_of(elements[0])["id"]
        _, record = self.server.control("GET", f"/objects/{photo}")
        self.assertEqual((record["image"]["name"], record["message"]["text"]), ("source", "Oven"))
        received = self.server.received()[-1]
        self.assertEqual(received["files"]["source"]["size"], len(b"\xff\xd8jpeg bytes"))

    def test_device_api_element_is_appended(self):
        _, _, elements = batch(self.server, [{"method": "GET", "relative_url": "me"}],
                               device_api=json.dumps({"method": "share", "device_context": {}}))
        self.assertEqual(len(elements), 2)
        self.assertEqual(elements[1]["response_type"], "device_api")
