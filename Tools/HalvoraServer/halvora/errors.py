"""The four error bodies the client tells apart, and the exception that
carries one of them out of a handler."""


class ApiError(Exception):
    """An error answer: HTTP status and JSON body."""

    def __init__(self, status, body, headers=None):
        super().__init__(str(body))
        self.status = status
        self.body = body
        self.headers = headers or []


def graph_error(code, message, kind="OAuthException", subcode=None, status=400, transient=None, data=None):
    """{"error": {"message", "type", "code"[, "error_subcode", "is_transient", "error_data"]}}"""
    error = {"message": message, "type": kind, "code": code}
    if subcode is not None:
        error["error_subcode"] = subcode
    if transient is not None:
        error["is_transient"] = transient
    if data is not None:
        error["error_data"] = data
    return ApiError(status, {"error": error})


def graphql_error(code, summary, description, silent=False, transient=False, reauth=False, debug=None, status=400):
    """The graph shape with the five GraphQL keys."""
    error = {
        "code": code,
        "message": description,
        "type": "GraphQLException",
        "summary": summary,
        "description": description,
        "is_silent": silent,
        "is_transient": transient,
        "requires_reauth": reauth,
    }
    if debug is not None:
        error["debug_info"] = debug
    return ApiError(status, {"error": error})


def bad_batch_error(code, description, status=400):
    """{"error": code, "error_description": text}"""
    return ApiError(status, {"error": code, "error_description": description})


def rest_error(code, message, data=None, status=200):
    """{"error_code", "error_msg"[, "error_data" as JSON text]}; the REST
    interface answers its errors with status 200."""
    import json
    body = {"error_code": code, "error_msg": message}
    if data is not None:
        body["error_data"] = json.dumps(data)
    return ApiError(status, body)


# Codes the server uses.
UNKNOWN_METHOD = 3
RATE_LIMIT = 17
BAD_PARAMETER = 100
INCORRECT_SIGNATURE = 104
TOKEN_REQUIRED = 104
INVALID_TOKEN = 190
SUBCODE_REVOKED = 458
SUBCODE_EXPIRED = 463
SUBCODE_MALFORMED = 467
LOGIN_FAILED = 401
PERSISTED_QUERY_UNKNOWN = 1675007
GRAPHQL_BAD_QUERY = 1675001
