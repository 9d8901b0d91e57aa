"""Answers a parsed query from the fixture world, typed by the schema.

Each top-level result is keyed by the root argument ("node(1)" gives "1";
"nodes(1,2)" gives "1" and "2"; "viewer" and "me" give their call name).
Every selected field that the object's type has comes back, null when the
fixture has no value; a field that the declared type lacks is an error; a
field of another member of an abstract declared type is left out. A
connection field is built from the fixture's list of nodes, paged by
first/last/after/before, and answers count, edges (cursor, node), nodes and
page_info. An image field with a size call answers that size."""
import base64
import json

from . import parser
from ..errors import graphql_error, GRAPHQL_BAD_QUERY

ROOT_KEYED_BY_CALL = {"viewer", "me", "schema", "tiled_places_search"}


def bad_query(message):
    return graphql_error(GRAPHQL_BAD_QUERY, "Query error", message, debug=message)


def encode_cursor(index):
    return base64.b64encode(f"cursor:{index}".encode()).decode()


def decode_cursor(text):
    try:
        kind, _, index = base64.b64decode(text.encode(), validate=True).decode().partition(":")
        if kind != "cursor":
            raise ValueError
        return int(index)
    except (ValueError, UnicodeDecodeError):
        raise bad_query(f"Invalid cursor {text!r}")


class Engine:
    def __init__(self, schema, world, mutations=None):
        self.schema = schema
        self.world = world
        self.mutations = mutations

    def execute(self, query, parameters, viewer_id, result_type=None):
        """`query`: a parser.Query; answers the response dictionary."""
        call = self.schema.root_calls.get(query.root_call)
        if call is None:
            raise bad_query(f"Unknown root call {query.root_call}")
        missing = []
        argument = parser.substitute(query.root_argument, parameters, missing)
        if missing:
            raise bad_query(f"Missing value for query parameter {missing[0]}")
        context = _Context(parameters)
        if call["kind"] == "mutation":
            if self.mutations is None:
                raise bad_query(f"Mutation {query.root_call} is not supported")
            payload = self.mutations.perform(query.root_call, argument, viewer_id, call["return_type"])
            return {query.root_call: self.select(payload, call["return_type"], query.selection, context, query.root_call)}
        declared = result_type or call["return_type"]
        with self.world.lock:
            result = {}
            for key, object_id in self.roots(query.root_call, argument, viewer_id):
                record = self.world.get(object_id)
                result[key] = self.select(record, declared, query.selection, context, key) if record else None
            return result

    def roots(self, call, argument, viewer_id):
        if call == "node" or call == "nodes" or call == "stories" or call == "mediasets" or call == "urls":
            ids = [part.strip() for part in argument.split(",") if part.strip()] if call != "node" else [argument]
            return [(object_id, object_id) for object_id in ids]
        if call == "me":
            return [("me", viewer_id)]
        configured = self.world.roots.get(call)
        if call == "viewer":
            return [("viewer", configured)]
        if isinstance(configured, dict):
            return [(argument or call, configured.get(argument))]
        return [(argument or call, argument if self.world.get(argument) else None)]

    # MARK: - Selections

    def select(self, record, declared, selection, context, path):
        if selection is None:
            return {}
        concrete = record.get("__type__", declared)
        if not self.schema.conforms(concrete, declared) and declared in self.schema.types and not self.schema.is_abstract(declared):
            raise bad_query(f"{path}: a {concrete} where a {declared} is expected")
        own_rows = self.schema.rows(concrete)
        declared_rows = self.schema.rows(declared)
        result = {}
        for field in selection:
            key = field.response_key
            where = f"{path}.{key}"
            if field.name == "__type__":
                for sub in field.selection or []:
                    if sub.name != "name" or sub.selection is not None:
                        raise bad_query(f"{where}: __type__ has only name")
                result[key] = {sub.response_key: concrete for sub in field.selection or [field]}
                continue
            if field.name == "__configs__":
                result[key] = record.get("__configs__")
                continue
            row = own_rows.get(field.name)
            if row is None:
                if field.name in declared_rows or self._member_has(declared, field.name):
                    continue
                raise bad_query(f"{where}: {declared} has no field {field.name}")
            value = record.get(field.name)
            if field.name == "id" and value is None:
                value = record.get("id")
            result[key] = self.value(value, row, field, context, where)
        return result

    def _member_has(self, declared, name):
        return any(name in self.schema.rows(member) for member in self.schema.members.get(declared, ()))

    def value(self, value, row, field, context, where):
        if row.is_scalar:
            if field.selection:
                raise bad_query(f"{where}: {row.type} has no fields")
            return value
        node_type = self.schema.connection_node_type(row.type)
        if node_type is not None:
            return self.connection(value or [], row.type, node_type, field, context, where)
        if value is None:
            return None
        if row.list:
            return [self.single(element, row.type, field, context, f"{where}[{i}]") for i, element in enumerate(value)]
        return self.single(value, row.type, field, context, where)

    def single(self, value, type_name, field, context, where):
        record = self.world.get(value) if isinstance(value, str) else value
        if record is None:
            return None
        size = field.call("size")
        if size is not None and "width" in self.schema.rows(record.get("__type__", "")):
            record = self.sized(record, context.text(size, where))
        return self.select(record, type_name, field.selection, context, where)

    @staticmethod
    def sized(record, size):
        parts = [p.strip() for p in size.split(",") if p.strip()]
        try:
            width = int(float(parts[0]))
            height = int(float(parts[1])) if len(parts) > 1 else width
        except (IndexError, ValueError):
            raise bad_query(f"Invalid size {size!r}")
        resized = dict(record)
        resized["width"], resized["height"] = width, height
        if isinstance(record.get("uri"), str):
            separator = "&" if "?" in record["uri"] else "?"
            resized["uri"] = f"{record['uri']}{separator}size={width}x{height}"
        return resized

    def connection(self, nodes, type_name, node_type, field, context, where):
        total = len(nodes)
        start, end = 0, total
        def call(name):
            parameter = field.call(name)
            return context.text(parameter, where) if parameter is not None else ""
        after, before, first, last = call("after"), call("before"), call("first"), call("last")
        if after:
            start = min(total, decode_cursor(after) + 1)
        if before:
            end = max(start, min(end, decode_cursor(before)))
        if first:
            end = min(end, start + context.count(first, where))
        if last:
            start = max(start, end - context.count(last, where))
        page = list(range(start, end))
        rows = self.schema.rows(type_name)
        edge_type = rows["edges"].type if "edges" in rows else None
        record = {"__type__": type_name, "count": total, "nodes": [nodes[i] for i in page]}
        if edge_type:
            record["edges"] = [{"__type__": edge_type, "cursor": encode_cursor(i), "node": nodes[i]} for i in page]
        if "page_info" in rows:
            record["page_info"] = {
                "__type__": rows["page_info"].type,
                "has_next_page": end < total,
                "has_previous_page": start > 0,
                "start_cursor": encode_cursor(page[0]) if page else None,
                "end_cursor": encode_cursor(page[-1]) if page else None,
            }
        return self.select(record, type_name, field.selection, context, where)


class _Context:
    def __init__(self, parameters):
        self.parameters = parameters

    def text(self, parameter, where):
        missing = []
        text = parser.substitute(parameter, self.parameters, missing)
        if missing:
            raise bad_query(f"{where}: missing value for query parameter {missing[0]}")
        return text

    def count(self, parameter, where):
        text = self.text(parameter, where)
        try:
            count = int(text)
        except ValueError:
            raise bad_query(f"{where}: {text!r} is not a count")
        if count < 0:
            raise bad_query(f"{where}: negative count")
        return count


def parameters_from(text):
    """The "query_params" JSON object text."""
    if text in (None, ""):
        return {}
    try:
        value = json.loads(text)
    except ValueError:
        raise bad_query("query_params is not JSON")
    if not isinstance(value, dict):
        raise bad_query("query_params must be a JSON object")
    return value
