"""The "graphql/" endpoint: a query by text ("q", POST) or by persisted id
("query_id", GET), its parameters as JSON text under "query_params".

Persisted ids: those of the fixture's "persisted_queries" (with their text),
those the operations data knows (by name only), and those the server issues
for a text when asked with "return_query_id_in_header" = "1" (answered in
the "hv-graphql-query-id" header). An id the server cannot use answers the
error code 1675007. A known query without a text is answered by its
friendly name: the fixture's "answers" entry, else the root object rendered
from the fixture."""
import hashlib
import threading

from . import parser
from .engine import Engine, bad_query, parameters_from
from ..errors import graphql_error, PERSISTED_QUERY_UNKNOWN
from ..messages import Response

QUERY_ID_HEADER = "hv-graphql-query-id"


class GraphQLService:
    def __init__(self, schema, world, operations, mutations):
        self.schema = schema
        self.world = world
        self.operations = operations
        self.engine = Engine(schema, world, mutations)
        self.lock = threading.Lock()
        self.texts = {}  # persisted id -> (name, text)
        for query_id, record in world.persisted.items():
            self.texts[str(query_id)] = (record.get("name"), record.get("text"))

    @staticmethod
    def issue_id(text):
        digest = int(hashlib.sha1(text.encode("utf-8")).hexdigest()[:15], 16) % 10 ** 13
        return f"1016{digest:013d}"

    def handle(self, request):
        params = request.params
        query_params = parameters_from(params.get("query_params"))
        name = params.get("query_name") or params.get("hv_api_req_friendly_name")
        headers = []
        text = params.get("q")
        if text:
            if params.get("method", "get") not in ("get", "post"):
                raise bad_query(f"Unknown method {params.get('method')!r}")
            if params.get("return_query_id_in_header") == "1":
                query_id = self.issue_id(text)
                with self.lock:
                    self.texts[query_id] = (name, text)
                headers.append((QUERY_ID_HEADER, query_id))
            return Response(200, self.run_text(text, query_params, request, name), headers=headers)
        query_id = params.get("query_id")
        if not query_id:
            raise bad_query("A GraphQL request needs q or query_id")
        with self.lock:
            known = self.texts.get(query_id)
        if known and known[1]:
            return Response(200, self.run_text(known[1], query_params, request, known[0] or name))
        operation_name = (known and known[0]) or self.operations.by_persisted_id.get(query_id)
        if operation_name is None and name and name in self.world.answers:
            operation_name = name
        if operation_name is None:
            raise graphql_error(PERSISTED_QUERY_UNKNOWN, "Query error",
                                f"Persisted query {query_id} is not known", transient=False)
        return Response(200, self.by_friendly_name(operation_name, query_params, request))

    def run_text(self, text, query_params, request, name):
        try:
            query = parser.parse(text)
        except parser.QuerySyntaxError as error:
            raise bad_query(f"Syntax error: {error}")
        operation = self.operations.get(query.name or name or "")
        result_type = operation.get("result_type") if operation else None
        return self.engine.execute(query, query_params, request.user, result_type)

    def by_friendly_name(self, name, query_params, request):
        if name in self.world.answers:
            return self.world.answers[name]
        operation = self.operations.get(name)
        if operation is None:
            raise graphql_error(PERSISTED_QUERY_UNKNOWN, "Query error", f"Query {name} is not known")
        root = operation["root"]
        missing = []
        argument = parser.substitute(root["root_id"], query_params, missing)
        if missing:
            raise bad_query(f"Missing value for query parameter {missing[0]}")
        result = {}
        with self.world.lock:
            for key, object_id in self.engine.roots(root["call"], argument, request.user):
                record = self.world.get(object_id)
                result[key] = self.render(record, 2) if record else None
        return result

    def render(self, record, depth):
        """The fixture's fields of an object, references followed `depth` levels."""
        out = {"__type__": {"name": record.get("__type__")}}
        rows = self.schema.rows(record.get("__type__", ""))
        for key, value in record.items():
            if key == "__type__":
                continue
            row = rows.get(key)
            if row is None or row.is_scalar:
                out[key] = value
                continue
            node_type = self.schema.connection_node_type(row.type)
            if node_type is not None:
                nodes = [self.render(self._resolve(v), depth - 1) if depth > 0 and self._resolve(v) else None for v in value]
                out[key] = {"count": len(value), "nodes": nodes}
            elif isinstance(value, list):
                out[key] = [self.render(self._resolve(v), depth - 1) if depth > 0 and self._resolve(v) else None for v in value]
            else:
                resolved = self._resolve(value)
                out[key] = self.render(resolved, depth - 1) if depth > 0 and resolved else None
        return out

    def _resolve(self, value):
        return self.world.get(value) if isinstance(value, str) else value
