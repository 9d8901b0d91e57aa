"""The fixture world: the objects the server answers from, typed by the
schema, and the state that requests change (likes, posts, replies, RSVPs,
boosts, chat messages, presence).

Fixture format (JSON; see README.md): "viewer", "accounts", "tokens",
"objects" (id -> {"__type__": T, field: value}), "page_roles", "threads",
"presence", "zql", "rest", "answers", "persisted_queries", "roots",
"limits". An object field holds a scalar, the id of another object, an
inline object ({"__type__": T, ...}) or a list of those; a field whose type
is a connection holds the list of its nodes."""
import copy
import itertools
import json
import threading
import time

from .graphql.schema import SCALARS

FIXTURE_KEYS = {"viewer", "accounts", "tokens", "objects", "page_roles", "threads", "presence", "zql", "rest",
                "answers", "persisted_queries", "roots", "limits", "pages", "description"}


class FixtureError(Exception):
    pass


class World:
    def __init__(self, fixture, schema):
        unknown = set(fixture) - FIXTURE_KEYS
        if unknown:
            raise FixtureError(f"unknown fixture keys: {sorted(unknown)}")
        self.schema = schema
        self.lock = threading.RLock()
        self.viewer = str(fixture.get("viewer", ""))
        self.accounts = copy.deepcopy(fixture.get("accounts", []))
        self.tokens = copy.deepcopy(fixture.get("tokens", {}))
        self.objects = copy.deepcopy(fixture.get("objects", {}))
        self.page_roles = copy.deepcopy(fixture.get("page_roles", {}))
        self.threads = copy.deepcopy(fixture.get("threads", {}))
        self.presence = copy.deepcopy(fixture.get("presence", {}))
        self.zql = copy.deepcopy(fixture.get("zql", []))
        self.rest = copy.deepcopy(fixture.get("rest", {}))
        self.answers = copy.deepcopy(fixture.get("answers", {}))
        self.persisted = copy.deepcopy(fixture.get("persisted_queries", {}))
        self.roots = copy.deepcopy(fixture.get("roots", {}))
        self.limits = copy.deepcopy(fixture.get("limits", {}))
        self.pages = copy.deepcopy(fixture.get("pages", {}))
        self.promotions = []
        self.listeners = []
        self._ids = itertools.count(900000001)
        self.validate()

    # MARK: - Validation

    def validate(self):
        if self.viewer and self.viewer not in self.objects:
            raise FixtureError(f"viewer {self.viewer} is not an object")
        for object_id, record in self.objects.items():
            self._validate_object(record, f"objects[{object_id}]", None)
        for token, record in self.tokens.items():
            if record.get("state", "valid") not in ("valid", "expired", "revoked"):
                raise FixtureError(f"token {token}: unknown state {record.get('state')}")
            if str(record.get("user", "")) not in self.objects:
                raise FixtureError(f"token {token}: unknown user {record.get('user')}")
        for user, roles in self.page_roles.items():
            for role in roles:
                if self.type_of(role.get("page")) != "Page":
                    raise FixtureError(f"page_roles[{user}]: {role.get('page')} is not a Page")
        for thread_id, thread in self.threads.items():
            for participant in thread.get("participants", []):
                if str(participant) not in self.objects:
                    raise FixtureError(f"threads[{thread_id}]: unknown participant {participant}")

    def _validate_object(self, record, where, declared):
        if not isinstance(record, dict):
            raise FixtureError(f"{where}: an object must be a JSON object")
        type_name = record.get("__type__")
        if type_name not in self.schema.types or self.schema.is_abstract(type_name):
            raise FixtureError(f"{where}: {type_name!r} is not a concrete type of the schema")
        if declared and not self.schema.conforms(type_name, declared):
            raise FixtureError(f"{where}: a {type_name} cannot stand for {declared}")
        rows = self.schema.rows(type_name)
        for key, value in record.items():
            if key == "__type__":
                continue
            row = rows.get(key)
            if row is None:
                raise FixtureError(f"{where}: {type_name} has no field {key}")
            self._validate_value(value, row, f"{where}.{key}")

    def _validate_value(self, value, row, where):
        if value is None:
            return
        node_type = None if row.is_scalar else self.schema.connection_node_type(row.type)
        if row.list or node_type:
            if not isinstance(value, list):
                raise FixtureError(f"{where}: a list is expected")
            element_type = node_type or row.type
            for index, element in enumerate(value):
                self._validate_single(element, element_type, f"{where}[{index}]")
            return
        self._validate_single(value, row.type, where)

    def _validate_single(self, value, type_name, where):
        if type_name in SCALARS:
            expected = {"Boolean": bool, "Int": int, "Float": (int, float), "Time": (int, float)}.get(type_name, str)
            if not isinstance(value, expected) or (type_name in ("Int", "Float", "Time") and isinstance(value, bool)):
                raise FixtureError(f"{where}: {type_name} value expected, found {value!r}")
            return
        if isinstance(value, str):
            if value not in self.objects:
                raise FixtureError(f"{where}: unknown object {value}")
            concrete = self.objects[value]["__type__"]
            if not self.schema.conforms(concrete, type_name):
                raise FixtureError(f"{where}: {value} is a {concrete}, not a {type_name}")
            return
        self._validate_object(value, where, type_name)

    # MARK: - Reading

    def get(self, object_id):
        return self.objects.get(str(object_id)) if object_id is not None else None

    def type_of(self, object_id):
        record = self.get(object_id)
        return record["__type__"] if record else None

    def snapshot(self, object_id):
        with self.lock:
            record = self.get(object_id)
            return copy.deepcopy(record) if record else None

    # MARK: - Changing

    def new_id(self):
        return str(next(self._ids))

    def on_change(self, listener):
        self.listeners.append(listener)

    def announce(self, event, **details):
        for listener in list(self.listeners):
            listener(event, details)

    def create(self, type_name, fields, parent=None, edge=None, prepend=True):
        """A new object; when `parent` and `edge` are given it joins that list."""
        with self.lock:
            object_id = self.new_id()
            record = {"__type__": type_name}
            rows = self.schema.rows(type_name)
            for key, value in fields.items():
                if key in rows and value is not None:
                    record[key] = value
            if "id" in rows:
                record["id"] = object_id
            self.objects[object_id] = record
            if parent is not None and edge is not None:
                self.add_to_list(parent, edge, object_id, prepend=prepend)
        self.announce("created", id=object_id, type=type_name, parent=parent, edge=edge)
        return object_id

    def add_to_list(self, object_id, field, member, prepend=False):
        with self.lock:
            record = self.get(object_id)
            values = record.setdefault(field, [])
            if member in values:
                return False
            if prepend:
                values.insert(0, member)
            else:
                values.append(member)
            return True

    def remove_from_list(self, object_id, field, member):
        with self.lock:
            record = self.get(object_id)
            values = record.get(field) or []
            if member not in values:
                return False
            values.remove(member)
            return True

    def update(self, object_id, fields):
        with self.lock:
            record = self.get(object_id)
            rows = self.schema.rows(record["__type__"])
            for key, value in fields.items():
                if key in rows:
                    record[key] = value
        self.announce("updated", id=object_id, fields=sorted(fields))

    def delete(self, object_id):
        with self.lock:
            record = self.objects.pop(str(object_id), None)
            if record is None:
                return False
            for other in self.objects.values():
                for key, value in list(other.items()):
                    if isinstance(value, list) and object_id in value:
                        value.remove(object_id)
        self.announce("deleted", id=object_id)
        return True

    # MARK: - Chat

    def add_message(self, thread_id, sender, text):
        with self.lock:
            thread = self.threads.get(thread_id)
            if thread is None:
                raise KeyError(thread_id)
            message = {"id": f"mid.{self.new_id()}", "sender": str(sender), "text": text,
                       "timestamp": int(time.time() * 1000)}
            thread.setdefault("messages", []).append(message)
        self.announce("message", thread=thread_id, message=copy.deepcopy(message),
                      participants=list(thread.get("participants", [])))
        return message

    def set_typing(self, thread_id, sender, state):
        with self.lock:
            thread = self.threads.get(thread_id)
            if thread is None:
                raise KeyError(thread_id)
            participants = list(thread.get("participants", []))
        self.announce("typing", thread=thread_id, sender=str(sender), state=int(state), participants=participants)

    def set_presence(self, user, state, client_type=1):
        with self.lock:
            entry = {"p": int(state), "d": int(client_type), "l": int(time.time())}
            self.presence[str(user)] = entry
        self.announce("presence", user=str(user), entry=dict(entry))

    def presence_list(self):
        with self.lock:
            return [{"u": int(user) if user.isdigit() else user, **entry} for user, entry in self.presence.items()]

    def dump(self):
        with self.lock:
            return json.loads(json.dumps({"objects": self.objects, "threads": self.threads,
                                          "presence": self.presence, "promotions": self.promotions}))
