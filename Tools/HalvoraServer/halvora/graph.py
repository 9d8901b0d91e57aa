"""Graph paths: "me", "me/accounts", "<id>", "<id>/<edge>", and the writes
the application makes on them (publish, photos, comments, likes, RSVPs,
invitations, events, boosts, notification reads). Every path needs an
access token; errors come in the graph shape."""
import json
import time

from . import errors
from .messages import Response

RSVP = {"attending": ("GOING", "event_members"), "maybe": ("MAYBE", "event_maybes"),
        "declined": ("DECLINED", "event_declines")}


def unknown_object(object_id):
    return errors.graph_error(errors.BAD_PARAMETER,
                              f"Unsupported request. Object with ID '{object_id}' does not exist.", "GraphMethodException")


class Graph:
    def __init__(self, world, schema):
        self.world = world
        self.schema = schema
        self.blocked = {}

    def handle(self, request):
        parts = [p for p in request.path.split("/") if p]
        if not parts:
            raise errors.graph_error(errors.BAD_PARAMETER, "Unsupported request", "GraphMethodException")
        object_id = self.resolve(parts[0], request)
        if len(parts) == 1:
            return self.on_object(request, object_id)
        if len(parts) == 2 and parts[0] == "me" and parts[1] == "accounts" and request.method == "GET":
            return self.accounts(request)
        if parts[1] == "blocked" and parts[0] == "me":
            return self.on_blocked(request, parts[2:])
        if len(parts) > 2:
            raise errors.graph_error(2500, f"Unknown path components: /{'/'.join(parts[2:])}")
        return self.on_edge(request, object_id, parts[1])

    def resolve(self, text, request):
        if text == "me":
            return request.user
        with self.world.lock:
            if self.world.get(text) is not None:
                return text
            for object_id, record in self.world.objects.items():
                if text in (record.get("legacy_api_post_id"), record.get("legacy_api_story_id")):
                    return object_id
        raise unknown_object(text)

    # MARK: - Reading

    def render(self, object_id, fields=None):
        record = self.world.get(object_id)
        out = {"id": object_id}
        rows = self.schema.rows(record["__type__"])
        for key, value in record.items():
            if key == "__type__" or (fields and key not in fields):
                continue
            row = rows.get(key)
            out[key] = self.plain(value, row)
        return out

    def plain(self, value, row):
        if row is None or row.is_scalar or value is None:
            return value
        if isinstance(value, list):
            return [self.plain(v, row) for v in value] if row.list or self.schema.connection_node_type(row.type) else value
        if isinstance(value, str):
            target = self.world.get(value) or {}
            return {"id": value, "name": target.get("name")} if "name" in target else {"id": value}
        if isinstance(value, dict) and set(value) - {"__type__"} == {"text"}:
            return value["text"]
        return {k: v for k, v in value.items() if k != "__type__"}

    def on_object(self, request, object_id):
        if request.method == "GET":
            fields = [f for f in request.params.get("fields", "").split(",") if f]
            with self.world.lock:
                return Response(200, self.render(object_id, fields or None))
        if request.method == "DELETE":
            if self.world.type_of(object_id) == "Event":
                self.world.update(object_id, {"is_canceled": True})
            else:
                self.world.delete(object_id)
            return Response(200, True)
        rows = self.schema.rows(self.world.type_of(object_id))
        changes = {k: v for k, v in request.params.items() if k in rows and self.schema.row(self.world.type_of(object_id), k).type == "String"}
        if changes:
            self.world.update(object_id, changes)
        return Response(200, True)

    def accounts(self, request):
        data = []
        with self.world.lock:
            for role in self.world.page_roles.get(request.user, []):
                page = self.world.get(role["page"])
                data.append({"id": role["page"], "name": page.get("name"), "category": (page.get("category_names") or [None])[0],
                             "access_token": role.get("token"), "perms": role.get("perms", [])})
        return Response(200, {"data": data, "paging": {}})

    def on_blocked(self, request, rest):
        blocked = self.blocked.setdefault(request.user, set())
        if not rest:
            return Response(200, {"data": [{"id": b} for b in sorted(blocked)]})
        target = rest[0]
        if request.method == "POST":
            blocked.add(target)
        elif request.method == "DELETE":
            blocked.discard(target)
        else:
            return Response(200, {"data": [{"id": target}] if target in blocked else []})
        return Response(200, True)

    def page_of(self, nodes, request):
        limit = request.params.get("limit", "25")
        after = request.params.get("after")
        try:
            limit = max(0, int(limit))
            start = int(after) + 1 if after else 0
        except ValueError:
            raise errors.graph_error(errors.BAD_PARAMETER, "limit and after must be numbers", "GraphMethodException")
        page = nodes[start:start + limit]
        paging = {}
        if page:
            paging["cursors"] = {"before": str(start), "after": str(start + len(page) - 1)}
        if start + limit < len(nodes):
            paging["next"] = f"after={start + len(page) - 1}"
        return page, paging

    def on_edge(self, request, object_id, edge):
        type_name = self.world.type_of(object_id)
        if request.method == "GET":
            row = self.schema.row(type_name, edge)
            if row is None or row.is_scalar:
                raise errors.graph_error(2500, f"Unknown path components: /{edge}")
            with self.world.lock:
                values = self.world.get(object_id).get(edge) or []
                values = values if isinstance(values, list) else [values]
                page, paging = self.page_of(values, request)
                data = [self.render(v) if isinstance(v, str) else self.plain(v, row) for v in page]
            return Response(200, {"data": data, "paging": paging})
        handler = getattr(self, f"edge_{edge}", None)
        if edge in RSVP:
            return self.rsvp(request, object_id, edge)
        if handler is None:
            if self.schema.row(type_name, edge) is None and edge not in ("subscribers", "notificationssettings",
                                                                          "composerprompts", "items", "privacy",
                                                                          "open_graph_ratings"):
                raise errors.graph_error(2500, f"Unknown path components: /{edge}")
            return Response(200, True)
        return handler(request, object_id)

    # MARK: - Writes

    def actor(self, request):
        return request.user

    def text(self, value):
        return {"__type__": "TextWithEntities", "text": value} if value is not None else None

    def edge_feed(self, request, object_id):
        message, link = request.params.get("message"), request.params.get("link")
        if not message and not link:
            raise errors.graph_error(errors.BAD_PARAMETER, "A post needs a message or a link", "GraphMethodException")
        return Response(200, {"id": self.new_story(request, object_id, message)})

    def new_story(self, request, owner, message):
        story = self.world.create("Story", {"message": self.text(message), "creation_time": int(time.time()),
                                            "actors": [self.actor(request)]},
                                  owner, "recent_stories" if self.world.type_of(owner) == "Page" else None)
        feedback = self.world.create("Feedback", {"legacy_api_post_id": story, "can_viewer_like": True,
                                                  "can_viewer_comment": True, "does_viewer_like": False})
        self.world.update(story, {"feedback": feedback})
        return story

    def edge_photos(self, request, object_id):
        source = request.files.get("source")
        image = {"__type__": "Image", "uri": f"https://localhost/photos/{self.world.new_id()}.jpg"}
        if source is not None:
            image["name"] = source["filename"]
        photo = self.world.create("Photo", {"message": self.text(request.params.get("message")), "image": image,
                                            "created_time": int(time.time()), "owner": self.actor(request)},
                                  object_id, "posted_photos" if self.world.type_of(object_id) == "Page" else None)
        return Response(200, {"id": photo})

    def feedback_of(self, object_id):
        record = self.world.get(object_id)
        if record["__type__"] == "Feedback":
            return object_id
        feedback = record.get("feedback")
        if feedback is None:
            raise errors.graph_error(errors.BAD_PARAMETER, f"{object_id} has no feedback", "GraphMethodException")
        return feedback

    def edge_comments(self, request, object_id):
        message = request.params.get("message")
        if not message:
            raise errors.graph_error(errors.BAD_PARAMETER, "A comment needs a message", "GraphMethodException")
        feedback = self.feedback_of(object_id)
        comment = self.world.create("Comment", {"body": self.text(message), "author": self.actor(request),
                                                "created_time": int(time.time())}, feedback, "top_level_comments",
                                    prepend=False)
        self.world.add_to_list(feedback, "comments", comment)
        return Response(200, {"id": comment})

    def edge_likes(self, request, object_id):
        actor = self.actor(request)
        like = request.method == "POST"
        if self.world.type_of(object_id) == "Page":
            target, field = object_id, "page_likers"
        else:
            target, field = self.feedback_of(object_id), "likers"
        if like:
            self.world.add_to_list(target, field, actor)
        else:
            self.world.remove_from_list(target, field, actor)
        self.world.update(target, {"does_viewer_like": like})
        return Response(200, True)

    def rsvp(self, request, object_id, edge):
        if self.world.type_of(object_id) != "Event":
            raise errors.graph_error(errors.BAD_PARAMETER, f"{object_id} is not an event", "GraphMethodException")
        status, field = RSVP[edge]
        actor = self.actor(request)
        for _, other in RSVP.values():
            self.world.remove_from_list(object_id, other, actor)
        self.world.add_to_list(object_id, field, actor)
        self.world.update(object_id, {"viewer_guest_status": status})
        return Response(200, True)

    def edge_invited(self, request, object_id):
        users = [u for u in request.params.get("users", "").split(",") if u]
        for user in users:
            if self.world.get(user) is None:
                raise unknown_object(user)
            self.world.add_to_list(object_id, "event_invitees", user)
        return Response(200, True)

    def edge_events(self, request, object_id):
        name = request.params.get("name")
        if not name:
            raise errors.graph_error(errors.BAD_PARAMETER, "An event needs a name", "GraphMethodException")
        event = self.world.create("Event", {"name": name, "event_creator": self.actor(request), "is_canceled": False,
                                            "updated_time": int(time.time())},
                                  object_id, "owned_events" if self.world.type_of(object_id) == "Page" else None)
        return Response(200, {"id": event})

    def edge_promotions(self, request, object_id):
        """Boosting a post: budget (minor units), currency, ad account, targeting (JSON)."""
        if self.world.type_of(object_id) != "Story":
            raise errors.graph_error(errors.BAD_PARAMETER, f"{object_id} is not a post", "GraphMethodException")
        account = request.params.get("ad_account_id")
        record = self.world.get(account) if account else None
        if record is None or record.get("__type__") != "AdAccount":
            raise errors.graph_error(errors.BAD_PARAMETER, "An ad account is required", "GraphMethodException")
        if not record.get("has_funding_source"):
            raise errors.graph_error(1359188, "The ad account has no funding source", "GraphMethodException")
        try:
            budget = int(request.params.get("budget", ""))
            targeting = json.loads(request.params.get("targeting", "{}"))
        except ValueError:
            raise errors.graph_error(errors.BAD_PARAMETER, "budget must be a number and targeting JSON",
                                     "GraphMethodException")
        if budget <= 0:
            raise errors.graph_error(errors.BAD_PARAMETER, "budget must be positive", "GraphMethodException")
        promotion = {"id": self.world.new_id(), "story": object_id, "ad_account": account, "budget": budget,
                     "currency": request.params.get("currency", record.get("currency")), "targeting": targeting}
        with self.world.lock:
            self.world.promotions.append(promotion)
        self.world.update(object_id, {"promotion_status": "active"})
        return Response(200, {"id": promotion["id"]})

    def edge_notifications(self, request, object_id):
        for story in [s for s in request.params.get("notif_ids", "").split(",") if s]:
            if self.world.get(story) is not None:
                self.world.update(story, {"seen_state": "SEEN_AND_READ"})
        return Response(200, True)
