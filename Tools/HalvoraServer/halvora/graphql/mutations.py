"""GraphQL mutation root calls: each reads its input (JSON text), changes
the world and answers its response payload (`<Name>ResponsePayload`), whose
object rows name the objects the input points at."""
import json

from ..errors import graphql_error, GRAPHQL_BAD_QUERY

# root call -> (input key of the target id, field of the target, new value)
CHANGES = {
    "actor_subscribe": ("subscribee_id", "subscribe_status", "IS_SUBSCRIBED"),
    "actor_unsubscribe": ("unsubscribee_id", "subscribe_status", "CAN_SUBSCRIBE"),
    "friend_request_send": ("friend_requestee_id", "friendship_status", "OUTGOING_REQUEST"),
    "friend_request_accept": ("friend_requester_id", "friendship_status", "ARE_FRIENDS"),
    "friend_request_cancel": ("cancelled_friend_requestee_id", "friendship_status", "CAN_REQUEST"),
    "friend_request_delete": ("friend_requester_id", "friendship_status", "CAN_REQUEST"),
}


def _input_id(data, key):
    for candidate in (key, key[:-3] if key.endswith("_id") else key):
        value = data.get(candidate)
        if isinstance(value, (str, int)):
            return str(value)
    camel = "".join(word.capitalize() if i else word for i, word in enumerate(key.split("_")))
    value = data.get(camel)
    return str(value) if isinstance(value, (str, int)) else None


class Mutations:
    def __init__(self, schema, world):
        self.schema = schema
        self.world = world

    def perform(self, call, argument, viewer_id, payload_type):
        try:
            data = json.loads(argument) if argument else {}
        except ValueError:
            raise graphql_error(GRAPHQL_BAD_QUERY, "Query error", f"{call}: the input is not JSON")
        if not isinstance(data, dict):
            raise graphql_error(GRAPHQL_BAD_QUERY, "Query error", f"{call}: the input must be an object")
        payload = {"__type__": payload_type}
        rows = self.schema.rows(payload_type)
        if "client_mutation_id" in rows:
            payload["client_mutation_id"] = data.get("client_mutation_id")
        change = CHANGES.get(call)
        if change:
            key, field, value = change
            target = _input_id(data, key)
            if target is None or self.world.get(target) is None:
                raise graphql_error(100, "Mutation failed", f"{call}: unknown object {target}", status=400)
            if field in self.schema.rows(self.world.type_of(target)):
                self.world.update(target, {field: value})
        for row in rows.values():
            if row.is_scalar or row.key == "client_mutation_id":
                continue
            target = _input_id(data, row.key + "_id") if row.key != "viewer" else None
            if row.key == "viewer":
                target = self.world.roots.get("viewer")
            if target is not None and self.world.get(target) is not None:
                payload[row.key] = target
        return payload
