"""The request signature of the legacy REST methods: the text parameters
sorted case-insensitively by key, written key=value with nothing between
pairs, the application secret appended, MD5 in lower-case hex."""
import hashlib
import hmac


def signature(parameters, secret):
    """`parameters`: dict of text parameters ("sig" itself excluded by the caller)."""
    text = "".join(f"{key}={parameters[key]}" for key in sorted(parameters, key=lambda k: (k.lower(), k))
                   if isinstance(parameters[key], str))
    return hashlib.md5((text + secret).encode("utf-8")).hexdigest()


def is_valid(parameters, secret):
    """Whether "sig" matches the other text parameters."""
    given = parameters.get("sig")
    if not isinstance(given, str):
        return False
    rest = {k: v for k, v in parameters.items() if k != "sig"}
    return hmac.compare_digest(given.lower(), signature(rest, secret))
