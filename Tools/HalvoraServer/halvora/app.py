"""Routing of one request to its handler: batches at "/", REST methods under
"method/", the fixture's web pages by path, GraphQL at "graphql/", the older
query language at "zql", and graph paths for everything else. Any failure becomes an error answer."""
import logging
import traceback

from . import errors
from .auth import Auth
from .batch import BatchEngine
from .graph import Graph
from .graphql.mutations import Mutations
from .graphql.operations import Operations
from .graphql.schema import Schema
from .graphql.service import GraphQLService
from .messages import Response
from .rest import RestMethods

log = logging.getLogger("halvora")


class HalvoraApp:
    def __init__(self, world, schema, operations, app_secret):
        self.world = world
        self.schema = schema
        self.auth = Auth(world)
        self.rest = RestMethods(world, self.auth, app_secret)
        self.graph = Graph(world, schema)
        self.graphql = GraphQLService(schema, world, operations, Mutations(schema, world))
        self.batch = BatchEngine(self.dispatch)

    @classmethod
    def load(cls, model_dir, operations_dir, fixture, app_secret):
        from .world import World
        schema = Schema(model_dir)
        return cls(World(fixture, schema), schema, Operations(operations_dir), app_secret)

    def dispatch(self, request):
        """Request -> Response; never raises."""
        try:
            return self.route(request)
        except errors.ApiError as error:
            return Response(error.status, error.body, headers=error.headers)
        except Exception:  # a fault of the server itself: answer, log, go on
            log.error("internal error on %s %s\n%s", request.method, request.path, traceback.format_exc())
            return Response(500, {"error": {"message": "An unexpected error has occurred.", "type": "ServerError",
                                            "code": 1, "is_transient": True}})

    def route(self, request):
        path = request.path
        if path == "":
            if request.method != "POST":
                raise errors.bad_batch_error(1, "A batch is sent with POST")
            if request.batch_item is not None:
                raise errors.bad_batch_error(1, "A batch cannot contain a batch")
            return self.batch.handle(request)
        if path.startswith("method/"):
            return self.rest.handle(request, path[len("method/"):].strip("/"))
        if request.method == "GET" and path in self.world.pages:
            # Mobile web pages: public HTML, no token.
            return Response(200, raw=self.world.pages[path].encode("utf-8"), content_type="text/html; charset=utf-8")
        headers = self.auth.authenticate(request)
        if path.rstrip("/") == "graphql":
            response = self.graphql.handle(request)
        elif path.rstrip("/") == "zql":
            request.params.setdefault("query", request.params.get("q", ""))
            response = self.rest.zql_query(request)
        else:
            response = self.graph.handle(request)
        response.headers.extend(headers)
        return response
