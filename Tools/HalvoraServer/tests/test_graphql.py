"""GraphQL by text and by persisted id, typed answers, paging, gzip, and the
writes that change the world (graph paths and mutation root calls)."""
import gzip
import json
import urllib.parse

from tests.support import ADMIN, Server, ServerTestCase, default_fixture

PAGE = ("Query HVPageQuery : node(<page>){__type__{name},id,name,does_viewer_like,"
        "profile_picture.size(<size>) as profilePicture50{uri,width,height},"
        "admin_info{page_insights_summary{weekly_new_likes},ad_account_for_boosted_post{id,has_funding_source}},"
        "page_likers.first(1){count,edges{cursor,node{__type__{name},name}}}}")


class QueryTests(ServerTestCase):
    def test_text_query_is_answered_typed_by_the_schema(self):
        status, _, body = self.server.graphql(PAGE, {"page": "200001", "size": 50})
        self.assertEqual(status, 200, body)
        page = body["200001"]
        self.assertEqual(page["__type__"], {"name": "Page"})
        self.assertEqual(page["profilePicture50"], {"uri": "https://localhost/pictures/200001.jpg?size=50x50",
                                                    "width": 50, "height": 50})
        self.assertEqual(page["admin_info"]["page_insights_summary"]["weekly_new_likes"], 12)
        self.assertEqual(page["admin_info"]["ad_account_for_boosted_post"], {"id": "350001", "has_funding_source": True})
        likers = page["page_likers"]
        self.assertEqual((likers["count"], likers["edges"][0]["node"]), (2, {"__type__": {"name": "User"}, "name": "Ben Fan"}))

    def test_selected_fields_absent_from_the_fixture_are_null(self):
        _, _, body = self.server.graphql("node(200002){id,username,profile_picture{uri}}")
        self.assertEqual(body, {"200002": {"id": "200002", "username": None, "profile_picture": None}})

    def test_abstract_results_answer_only_their_own_fields(self):
        text = "nodes(100002,200001){__type__{name},id,name,username,friendship_status,category_names}"
        _, _, body = self.server.graphql(text)
        self.assertEqual(body["100002"]["friendship_status"], "ARE_FRIENDS")
        self.assertNotIn("category_names", body["100002"])
        self.assertEqual(body["200001"]["category_names"], ["Bakery"])
        self.assertNotIn("friendship_status", body["200001"])

    def test_viewer_and_missing_objects(self):
        _, _, body = self.server.graphql("viewer(){actor{id},admined_pages{count}}")
        self.assertEqual(body, {"viewer": {"actor": {"id": "100001"}, "admined_pages": {"count": 2}}})
        _, _, body = self.server.graphql("node(424242){id}")
        self.assertEqual(body, {"424242": None})

    def test_bad_queries_get_the_graphql_error_shape(self):
        cases = [
            ("syntax", "node(1){id", None),
            ("unknown field", "node(200001){no_such_field}", None),
            ("unknown root", "nowhere(1){id}", None),
            ("missing parameter", "node(<page>){id}", None),
            ("bad cursor", "node(200001){page_likers.after(zzz){count}}", None),
            ("params not json", "node(200001){id}", "{"),
        ]
        for name, text, params in cases:
            with self.subTest(name):
                extra = {"query_params": params} if params else {}
                status, _, body = self.server.graphql(text, **extra)
                self.assertEqual(status, 400)
                error = body["error"]
                for key in ("description", "summary", "is_silent", "is_transient", "requires_reauth", "code"):
                    self.assertIn(key, error)

    def test_paging_walks_the_connection_with_cursors(self):
        text = "node(200001){recent_stories.first(2).after(<after>){count,nodes{id},page_info{has_next_page,has_previous_page,end_cursor}}}"
        seen, after = [], ""
        for _ in range(3):
            _, _, body = self.server.graphql(text, {"after": after})
            page = body["200001"]["recent_stories"]
            self.assertEqual(page["count"], 4)
            seen.append([node["id"] for node in page["nodes"]])
            if not page["page_info"]["has_next_page"]:
                break
            after = page["page_info"]["end_cursor"]
        self.assertEqual(seen, [["300001", "300002"], ["300004", "300005"]])
        _, _, body = self.server.graphql("node(200001){recent_stories.last(1){nodes{id},page_info{has_previous_page}}}")
        self.assertEqual(body["200001"]["recent_stories"], {"nodes": [{"id": "300005"}], "page_info": {"has_previous_page": True}})


class PersistedQueryTests(ServerTestCase):
    def test_query_id_is_issued_then_used_by_get(self):
        _, headers, first = self.server.graphql("node(<id>){name}", {"id": "200001"}, return_query_id_in_header="1",
                                                query_name="HVHandBuiltQuery")
        query_id = headers["hv-graphql-query-id"]
        status, _, again = self.server.request("GET", "graphql/", {"query_id": query_id, "access_token": ADMIN,
                                                                   "query_params": json.dumps({"id": "200002"})})
        self.assertEqual((status, first, again), (200, {"200001": {"name": "Harbor Bakery"}},
                                                  {"200002": {"name": "Lighthouse Books"}}))
        _, headers, _ = self.server.graphql("node(<id>){name}", {"id": "200001"})
        self.assertNotIn("hv-graphql-query-id", headers, "only when asked for")

    def test_unknown_query_id_is_error_1675007(self):
        status, _, body = self.server.request("GET", "graphql/", {"query_id": "99999999999999999", "access_token": ADMIN})
        self.assertEqual((status, body["error"]["code"]), (400, 1675007))
        self.assertIn("requires_reauth", body["error"])

    def test_known_persisted_id_without_text_is_answered_by_friendly_name(self):
        _, _, body = self.server.request("GET", "graphql/", {
            "query_id": "10151951257478380", "access_token": ADMIN, "hv_api_req_friendly_name": "HVPageLikeCoreMutationPage",
            "query_params": json.dumps({"id": "200001"})})
        page = body["200001"]
        self.assertEqual((page["__type__"], page["name"]), ({"name": "Page"}, "Harbor Bakery"))
        self.assertEqual(page["admin_info"]["ad_account_for_boosted_post"]["currency"], "USD")

    def test_gzip_both_ways(self):
        body = gzip.compress(urllib.parse.urlencode({"q": "node(100001){name}", "method": "get",
                                                     "access_token": ADMIN}).encode())
        connection = self.server.connection()
        connection.request("POST", "/graphql/", body=body, headers={
            "Content-Type": "application/x-www-form-urlencoded", "Content-Encoding": "gzip", "Accept-Encoding": "gzip"})
        response = connection.getresponse()
        self.assertEqual(response.getheader("Content-Encoding"), "gzip")
        self.assertEqual(json.loads(gzip.decompress(response.read())), {"100001": {"name": "Ada Admin"}})
        connection.close()


class WriteTests(ServerTestCase):
    def read(self, text):
        status, _, body = self.server.graphql(text)
        self.assertEqual(status, 200, body)
        return body

    def test_like_and_unlike_a_post(self):
        for method, likes in (("POST", True), ("DELETE", False)):
            with self.subTest(method):
                _, _, body = self.server.request(method, "200001_300002/likes", {"access_token": ADMIN})
                self.assertIs(body, True)
                feedback = self.read("node(310002){does_viewer_like,likers{count}}")["310002"]
                self.assertEqual(feedback, {"does_viewer_like": likes, "likers": {"count": 1 if likes else 0}})

    def test_publish_reply_rsvp_and_boost(self):
        _, _, post = self.server.request("POST", "200001/feed", {"message": "New loaf", "access_token": ADMIN})
        _, _, reply = self.server.request("POST", f"{post['id']}/comments", {"message": "Thanks!", "access_token": ADMIN})
        body = self.read(f"node(200001){{recent_stories.first(1){{nodes{{id,message{{text}},"
                         f"feedback{{top_level_comments{{nodes{{id,body{{text}},author{{name}}}}}}}}}}}}}}")
        story = body["200001"]["recent_stories"]["nodes"][0]
        self.assertEqual((story["id"], story["message"]["text"]), (post["id"], "New loaf"))
        self.assertEqual(story["feedback"]["top_level_comments"]["nodes"],
                         [{"id": reply["id"], "body": {"text": "Thanks!"}, "author": {"name": "Ada Admin"}}])

        _, _, ok = self.server.request("POST", "340001/maybe", {"access_token": ADMIN})
        self.assertIs(ok, True)
        event = self.read("node(340001){viewer_guest_status,event_maybes{count}}")["340001"]
        self.assertEqual(event, {"viewer_guest_status": "MAYBE", "event_maybes": {"count": 1}})

        boost = {"ad_account_id": "350001", "budget": "2000", "currency": "USD",
                 "targeting": json.dumps({"countries": ["US"]}), "access_token": ADMIN}
        _, _, promotion = self.server.request("POST", "300001/promotions", boost)
        self.assertIn("id", promotion)
        self.assertEqual(self.read("node(300001){promotion_status}")["300001"]["promotion_status"], "active")
        _, _, refused = self.server.request("POST", "300003/promotions", dict(boost, ad_account_id="350002"))
        self.assertEqual(refused["error"]["code"], 1359188, "an account without funding source cannot boost")

    def test_graphql_mutation_changes_the_world(self):
        text = ("Mutation ActorSubscribe actor_subscribe(<input>){client_mutation_id,"
                "subscribee{id,subscribe_status}}")
        status, _, body = self.server.graphql(text, {"input": json.dumps({"client_mutation_id": "m1",
                                                                          "subscribee_id": "100003"})})
        self.assertEqual(status, 200, body)
        self.assertEqual(body["actor_subscribe"], {"client_mutation_id": "m1",
                                                   "subscribee": {"id": "100003", "subscribe_status": "IS_SUBSCRIBED"}})

    def test_graph_reads(self):
        _, _, body = self.server.request("GET", "200001/page_likers", {"limit": "1", "access_token": ADMIN})
        self.assertEqual([p["id"] for p in body["data"]], ["100002"])
        self.assertIn("next", body["paging"])
        _, _, body = self.server.request("GET", "me/accounts", {"access_token": ADMIN})
        self.assertEqual([(p["id"], p["access_token"]) for p in body["data"]],
                         [("200001", "trellion-page-200001-token"), ("200002", "trellion-page-200002-token")])
        _, _, body = self.server.request("GET", "200001", {"fields": "name", "access_token": "trellion-page-200001-token"})
        self.assertEqual(body, {"id": "200001", "name": "Harbor Bakery"})


class FixtureTests(ServerTestCase):
    def test_fixture_must_be_typed_by_the_schema(self):
        cases = [
            ("unknown type", {"objects": {"1": {"__type__": "Nope"}}}),
            ("abstract type", {"objects": {"1": {"__type__": "Actor"}}}),
            ("unknown field", {"objects": {"1": {"__type__": "User", "shoe_size": 3}}}),
            ("wrong scalar", {"objects": {"1": {"__type__": "User", "name": 3}}}),
            ("dangling reference", {"objects": {"1": {"__type__": "User", "friends": ["2"]}}}),
            ("wrong node type", {"objects": {"1": {"__type__": "User", "friends": ["2"]}, "2": {"__type__": "Page"}}}),
            ("unknown key", {"objecs": {}}),
        ]
        from halvora.graphql.schema import Schema
        from halvora.world import FixtureError, World
        import os
        schema = Schema(os.path.join(os.path.dirname(__file__), "..", "..", "..", "Data", "model"))
        World(default_fixture(), schema)
        for name, fixture in cases:
            with self.subTest(name):
                with self.assertRaises(FixtureError):
                    World(fixture, schema)
