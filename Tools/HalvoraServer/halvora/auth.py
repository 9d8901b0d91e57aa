"""Access tokens and rate limits.

A token is taken from the "access_token" parameter or an "Authorization:
OAuth <token>" header. The fixture's tokens may be "valid", "expired" or
"revoked", and may name a "renew_to" token: a request with such a token is
answered with the new token in "X-HV-Updated-Access-Token". Page tokens of
"page_roles" act as their page. A token that makes more requests than the
fixture's "limits.rate" allows within the window is refused with code 17."""
import collections
import threading
import time

from . import errors

UPDATED_TOKEN_HEADER = "X-HV-Updated-Access-Token"


class Auth:
    def __init__(self, world):
        self.world = world
        self.lock = threading.Lock()
        self.history = collections.defaultdict(collections.deque)
        for user, roles in world.page_roles.items():
            for role in roles:
                if role.get("token"):
                    world.tokens.setdefault(role["token"], {"user": role["page"]})

    @staticmethod
    def token_of(request):
        token = request.params.get("access_token")
        if token:
            return token
        header = request.header("authorization", "")
        scheme, _, value = header.partition(" ")
        if scheme.lower() in ("oauth", "bearer") and value.strip():
            return value.strip()
        return None

    def error(self, rest, code, message, subcode=None, transient=None):
        if rest:
            return errors.rest_error(code, message)
        return errors.graph_error(code, message, subcode=subcode, transient=transient)

    def authenticate(self, request, rest=False):
        """Sets request.user and request.token; answers the response headers
        to add. Raises ApiError for a missing, bad, expired or revoked token
        and for a token over its rate."""
        token = self.token_of(request)
        if not token:
            raise self.error(rest, errors.TOKEN_REQUIRED, "An access token is required to request this resource.")
        with self.world.lock:
            record = self.world.tokens.get(token)
            record = dict(record) if record else None
        if record is None:
            raise self.error(rest, errors.INVALID_TOKEN, "Invalid OAuth access token.", errors.SUBCODE_MALFORMED)
        state = record.get("state", "valid")
        if state == "expired":
            raise self.error(rest, errors.INVALID_TOKEN, "Error validating access token: Session has expired.",
                             errors.SUBCODE_EXPIRED)
        if state == "revoked":
            raise self.error(rest, errors.INVALID_TOKEN,
                             "Error validating access token: The session has been invalidated.", errors.SUBCODE_REVOKED)
        self.check_rate(token, rest)
        request.user = str(record["user"])
        request.token = token
        headers = []
        renewed = record.get("renew_to")
        if renewed:
            with self.world.lock:
                self.world.tokens.setdefault(renewed, {"user": record["user"]})
            headers.append((UPDATED_TOKEN_HEADER, renewed))
        return headers

    def check_rate(self, token, rest):
        rate = self.world.limits.get("rate")
        if not rate:
            return
        limit, window = int(rate.get("requests", 0)), float(rate.get("window_seconds", 60))
        now = time.monotonic()
        with self.lock:
            seen = self.history[token]
            while seen and now - seen[0] > window:
                seen.popleft()
            if len(seen) >= limit:
                raise self.error(rest, errors.RATE_LIMIT, "User request limit reached", transient=True)
            seen.append(now)

    def revoke(self, token):
        with self.world.lock:
            if token in self.world.tokens:
                self.world.tokens[token]["state"] = "revoked"

    def login(self, email, password):
        """The account's user and token, or None."""
        import hmac
        for account in self.world.accounts:
            if account.get("email") == email and hmac.compare_digest(str(account.get("password", "")), password or ""):
                return str(account["user"]), account["token"]
        return None
