"""The legacy REST methods under "method/<name>".

A request that carries "sig" must be signed (see signing.py) with the
application secret; "auth.login" must always be signed. Every method but
"auth.login" needs an access token. Errors come in the REST shape
({"error_code", "error_msg"}) with status 200."""
import json

from . import errors, signing
from .messages import Response

SIGNED_ALWAYS = {"auth.login"}
NO_TOKEN = {"auth.login"}


class RestMethods:
    def __init__(self, world, auth, app_secret):
        self.world = world
        self.auth = auth
        self.app_secret = app_secret
        self.methods = {
            "auth.login": self.login,
            "auth.expiresession": self.logout,
            "auth.logout": self.logout,
            "zql.query": self.zql_query,
            "zql.multiquery": self.zql_multiquery,
            "halvora.user.registerpushcallback": self.accept,
            "halvora.user.unregisterpushcallback": self.accept,
            "user.unregisterpushcallback": self.accept,
            "logging.clientevent": self.accept,
            "timespent.producebitarrayping": self.accept,
            "voicechat.getconfiguration": self.configuration,
        }

    def handle(self, request, name):
        text_params = {k: v for k, v in request.params.items() if isinstance(v, str)}
        if "sig" in request.params or name in SIGNED_ALWAYS:
            if not signing.is_valid(text_params, self.app_secret):
                raise errors.rest_error(errors.INCORRECT_SIGNATURE, "Incorrect signature")
            if request.params.get("method", name) != name:
                raise errors.rest_error(errors.INCORRECT_SIGNATURE, "The signed method does not match the path")
        headers = []
        if name not in NO_TOKEN:
            headers = self.auth.authenticate(request, rest=True)
        override = self.world.rest.get(name)
        if override is not None:
            return Response(200, override, headers=headers)
        method = self.methods.get(name.lower())
        if method is None:
            raise errors.rest_error(errors.UNKNOWN_METHOD, f"Unknown method: {name}")
        response = method(request)
        response.headers.extend(headers)
        return response

    def login(self, request):
        found = self.auth.login(request.params.get("email"), request.params.get("password"))
        if found is None:
            raise errors.rest_error(errors.LOGIN_FAILED, "Invalid username or password",
                                    data={"error_title": "Incorrect Password",
                                          "error_message": "The password you entered is incorrect."})
        user, token = found
        return Response(200, {"uid": int(user) if user.isdigit() else user, "access_token": token,
                              "session_key": f"session-{user}", "machine_id": "trellion-test-machine"})

    def logout(self, request):
        self.auth.revoke(request.token)
        return Response(200, True)

    def accept(self, request):
        return Response(200, True)

    def configuration(self, request):
        return Response(200, {})

    def rows_for(self, query):
        for entry in self.world.zql:
            if entry.get("match", "") in query:
                return entry.get("rows", [])
        return []

    def zql_query(self, request):
        query = request.params.get("query")
        if not query:
            raise errors.rest_error(errors.BAD_PARAMETER, "The parameter query is required")
        return Response(200, self.rows_for(query))

    def zql_multiquery(self, request):
        try:
            queries = json.loads(request.params.get("queries", ""))
        except ValueError:
            raise errors.rest_error(errors.BAD_PARAMETER, "The parameter queries must be a JSON object")
        if not isinstance(queries, dict) or not queries:
            raise errors.rest_error(errors.BAD_PARAMETER, "The parameter queries must be a JSON object")
        return Response(200, [{"name": name, "zql_result_set": self.rows_for(str(text))} for name, text in queries.items()])
