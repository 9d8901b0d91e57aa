// HTTPHeaderCode.h: one-byte codes for the common HTTP header names.
//
// Hot paths (codecs, checks) compare codes instead of names, and a header
// list stores the canonical spelling of a common name once per process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace halvora::quintar {

enum HeaderCode : uint8_t {
    // No header; inside a header list it marks a removed entry.
    HEADER_NONE = 0,
    // A header outside the common table; its name is kept as text.
    HEADER_OTHER = 1,
    HEADER_ACCEPT = 2,
    HEADER_ACCEPT_CHARSET = 3,
    HEADER_ACCEPT_DATETIME = 4,
    HEADER_ACCEPT_ENCODING = 5,
    HEADER_ACCEPT_LANGUAGE = 6,
    HEADER_ACCEPT_RANGES = 7,
    HEADER_ACCESS_CONTROL_ALLOW_ORIGIN = 8,
    HEADER_ACCESS_CONTROL_ALLOW_CREDENTIALS = 9,
    HEADER_ACCESS_CONTROL_EXPOSE_HEADERS = 10,
    HEADER_ACCESS_CONTROL_MAX_AGE = 11,
    HEADER_ACCESS_CONTROL_ALLOW_METHODS = 12,
    HEADER_ACCESS_CONTROL_ALLOW_HEADERS = 13,
    HEADER_ACCESS_CONTROL_REQUEST_METHOD = 14,
    HEADER_ACCESS_CONTROL_REQUEST_HEADERS = 15,
    HEADER_AGE = 16,
    HEADER_ALLOW = 17,
    HEADER_AUTHORIZATION = 18,
    HEADER_CACHE_CONTROL = 19,
    HEADER_CONNECTION = 20,
    HEADER_CONTENT_DISPOSITION = 21,
    HEADER_CONTENT_ENCODING = 22,
    HEADER_CONTENT_LANGUAGE = 23,
    HEADER_CONTENT_LENGTH = 24,
    HEADER_CONTENT_LOCATION = 25,
    HEADER_CONTENT_MD5 = 26,
    HEADER_CONTENT_RANGE = 27,
    HEADER_CONTENT_TYPE = 28,
    HEADER_COOKIE = 29,
    HEADER_DATE = 30,
    HEADER_DNT = 31,
    HEADER_ETAG = 32,
    HEADER_EXPECT = 33,
    HEADER_EXPIRES = 34,
    HEADER_HVSSL = 35,
    HEADER_FROM = 36,
    HEADER_FRONT_END_HTTPS = 37,
    HEADER_HOST = 38,
    HEADER_IF_MATCH = 39,
    HEADER_IF_MODIFIED_SINCE = 40,
    HEADER_IF_NONE_MATCH = 41,
    HEADER_IF_RANGE = 42,
    HEADER_IF_UNMODIFIED_SINCE = 43,
    HEADER_KEEP_ALIVE = 44,
    HEADER_LAST_MODIFIED = 45,
    HEADER_LINK = 46,
    HEADER_LOCATION = 47,
    HEADER_MAX_FORWARDS = 48,
    HEADER_ORIGIN = 49,
    HEADER_P3P = 50,
    HEADER_PRAGMA = 51,
    HEADER_PROXIED_TO_MASTER = 52,
    HEADER_PROXY_AUTHENTICATE = 53,
    HEADER_PROXY_AUTHORIZATION = 54,
    HEADER_PROXY_CONNECTION = 55,
    HEADER_RANGE = 56,
    HEADER_REFERER = 57,
    HEADER_REFRESH = 58,
    HEADER_RETRY_AFTER = 59,
    HEADER_SERVER = 60,
    HEADER_SET_COOKIE = 61,
    HEADER_STRICT_TRANSPORT_SECURITY = 62,
    HEADER_TE = 63,
    HEADER_TIMESTAMP = 64,
    HEADER_THV_ORIG_CLIENT_IP = 65,
    HEADER_THV_ORIG_CLIENT_IP_V6 = 66,
    HEADER_THV_ORIG_CLIENT_PORT = 67,
    HEADER_TRAILER = 68,
    HEADER_TRANSFER_ENCODING = 69,
    HEADER_UPGRADE = 70,
    HEADER_USER_AGENT = 71,
    HEADER_VARY = 72,
    HEADER_VIA = 73,
    HEADER_VIP = 74,
    HEADER_WARNING = 75,
    HEADER_WWW_AUTHENTICATE = 76,
    HEADER_X_ACCEL_REDIRECT = 77,
    HEADER_X_PELLOR_DEBUG = 78,
    HEADER_X_BACKEND = 79,
    HEADER_X_BLOCKID = 80,
    HEADER_X_CNECTION = 81,
    HEADER_X_CONNECTED_TO = 82,
    HEADER_X_CONTENT_TYPE_OPTIONS = 83,
    HEADER_X_CONTENT_SECURITY_POLICY_REPORT_ONLY = 84,
    HEADER_X_DONT_USE_BLOCKIDS = 85,
    HEADER_X_HVCDN_AUTH_OK = 86,
    HEADER_X_FORWARDED_FOR = 87,
    HEADER_X_FORWARDED_PROTO = 88,
    HEADER_X_FORCE_BACKEND = 89,
    HEADER_X_FORCE_BLOCKID = 90,
    HEADER_X_FRAME_OPTIONS = 91,
    HEADER_X_FENNLOCK_ERROR = 92,
    HEADER_X_N = 93,
    HEADER_X_OBJECT_TYPE = 94,
    HEADER_X_ORIG_EXTENSION = 95,
    HEADER_X_POWERED_BY = 96,
    HEADER_X_REAL_IP = 97,
    HEADER_X_REQUESTED_WITH = 98,
    HEADER_X_SEND_CONTENT_LENGTH = 99,
    HEADER_X_SVN_REV = 100,
    HEADER_X_WAP_PROFILE = 101,
    HEADER_X_UA_COMPATIBLE = 102,
    HEADER_X_XSS_PROTECTION = 103,
    HEADER_X_HV_CONNECTION_TYPE = 104,
    HEADER_X_HV_CONNECTTIMEOUT = 105,
    HEADER_X_HV_DEBUG = 106,
    HEADER_X_HV_PRIMING_CHANNEL_ID = 107,
    HEADER_X_HV_HEALTHCHECK = 108,
    HEADER_X_HV_PROXY = 109,
    HEADER_X_HV_PROXYPASSWORD = 110,
    HEADER_X_HV_PROXYTYPE = 111,
    HEADER_X_HV_PROXYUSERNAME = 112,
    HEADER_X_HV_REDIRECT_REQUEST_REPLAY = 113,
    HEADER_X_HV_REDIRECTED_REQUEST = 114,
    HEADER_X_HV_REFERER = 115,
    HEADER_X_HV_SERVER = 116,
    HEADER_X_HV_VEZOZA_ROV = 117,
    HEADER_X_HVTRACE_META = 118,
    HEADER_X_HV_QUINTARJOINID = 119,
    HEADER_X_HV_QUINTARO2ECOMPRJOINID = 120,
    HEADER_X_HV_QUINTARPERFJOINID = 121,
    HEADER_X_HV_QUINTARUPLOADJOINID = 122,
    HEADER_X_HV_VIDEO_UPLOAD_METHOD = 123,
    HEADER_X_HV_CONNECTION_QUALITY = 124,
    HEADER_ROUTE = 125,
};

/// The first and last codes of the common table.
constexpr uint8_t kHeaderCodeCommonFirst = HEADER_ACCEPT;
constexpr uint8_t kHeaderCodeCommonLast = HEADER_ROUTE;

/// The code of the common header named by `name` (ASCII case ignored), or
/// HEADER_OTHER. No allocation, no locale.
HeaderCode headerCodeForName(const char* name, size_t length);

inline HeaderCode headerCodeForName(const std::string& name)
{
    return headerCodeForName(name.data(), name.size());
}

/// The canonical name of a common code; the empty string for codes 0, 1
/// and 126 to 255. The string lives until the process ends.
const std::string& headerNameForCode(HeaderCode code);

/// Whether SPDY drops an outgoing header with this code (connection-level
/// headers: Connection, Host, Keep-Alive, Proxy-Connection,
/// Transfer-Encoding, Upgrade).
bool isSPDYExcludedHeader(HeaderCode code);

} // namespace halvora::quintar
