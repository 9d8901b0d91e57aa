// HTTPHeaderCode.cpp: the perfect hash from common header names to codes and
// the table from codes to canonical names.
#include <ti/quintar/lib/http/HTTPHeaderCode.h>

#include <array>
#include <bitset>

namespace halvora::quintar {

namespace {

constexpr size_t kMinNameLength = 2;
constexpr size_t kMaxNameLength = 37;
constexpr size_t kCommonCount = kHeaderCodeCommonLast - kHeaderCodeCommonFirst + 1;

constexpr const char* kCommonNames[kCommonCount] = {
    "Accept",
    "Accept-Charset",
    "Accept-Datetime",
    "Accept-Encoding",
    "Accept-Language",
    "Accept-Ranges",
    "Access-Control-Allow-Origin",
    "Access-Control-Allow-Credentials",
    "Access-Control-Expose-Headers",
    "Access-Control-Max-Age",
    "Access-Control-Allow-Methods",
    "Access-Control-Allow-Headers",
    "Access-Control-Request-Method",
    "Access-Control-Request-Headers",
    "Age",
    "Allow",
    "Authorization",
    "Cache-Control",
    "Connection",
    "Content-Disposition",
    "Content-Encoding",
    "Content-Language",
    "Content-Length",
    "Content-Location",
    "Content-MD5",
    "Content-Range",
    "Content-Type",
    "Cookie",
    "Date",
    "DNT",
    "ETag",
    "Expect",
    "Expires",
    "HVSSL",
    "From",
    "Front-End-Https",
    "Host",
    "If-Match",
    "If-Modified-Since",
    "If-None-Match",
    "If-Range",
    "If-Unmodified-Since",
    "Keep-Alive",
    "Last-Modified",
    "Link",
    "Location",
    "Max-Forwards",
    "Origin",
    "P3P",
    "Pragma",
    "PROXIED_TO_MASTER",
    "Proxy-Authenticate",
    "Proxy-Authorization",
    "Proxy-Connection",
    "Range",
    "Referer",
    "Refresh",
    "Retry-After",
    "Server",
    "Set-Cookie",
    "Strict-Transport-Security",
    "TE",
    "Timestamp",
    "THV-Orig-Client-IP",
    "THV-Orig-Client-IP-V6",
    "THV-Orig-Client-Port",
    "Trailer",
    "Transfer-Encoding",
    "Upgrade",
    "User-Agent",
    "Vary",
    "Via",
    "VIP",
    "Warning",
    "WWW-Authenticate",
    "X-Accel-Redirect",
    "X-Pellor-Debug",
    "X-Backend",
    "X-BlockId",
    "X-Cnection",
    "X-Connected-To",
    "X-Content-Type-Options",
    "X-Content-Security-Policy-Report-Only",
    "X-Dont-Use-Blockids",
    "X-HVCDN-Auth-OK",
    "X-Forwarded-For",
    "X-Forwarded-Proto",
    "X-Force-Backend",
    "X-Force-Blockid",
    "X-Frame-Options",
    "X-Fennlock-Error",
    "X-N",
    "X-Object-Type",
    "X-Orig-Extension",
    "X-Powered-By",
    "X-Real-IP",
    "X-Requested-With",
    "X-Send-Content-Length",
    "X-SVN-Rev",
    "X-Wap-Profile",
    "X-UA-Compatible",
    "X-XSS-Protection",
    "X-HV-Connection-Type",
    "X-HV-ConnectTimeout",
    "X-HV-Debug",
    "X-HV-Priming-Channel-ID",
    "X-HV-HealthCheck",
    "X-HV-Proxy",
    "X-HV-ProxyPassword",
    "X-HV-ProxyType",
    "X-HV-ProxyUsername",
    "X-HV-Redirect-Request-Replay",
    "X-HV-Redirected-Request",
    "X-HV-Referer",
    "X-HV-Server",
    "X-HV-Vezoza-Rov",
    "X-HVTrace-Meta",
    "X-HV-QuintarJoinID",
    "X-HV-QuintarO2EComprJoinID",
    "X-HV-QuintarPerfJoinID",
    "X-HV-QuintarUploadJoinID",
    "X-HV-Video-Upload-Method",
    "X-HV-Connection-Quality",
    "_route",
};

// ASCII letters fold to lower case; every other byte stays.
constexpr std::array<uint8_t, 256> makeFoldTable()
{
    std::array<uint8_t, 256> table {};
    for (unsigned c = 0; c < 256; ++c)
        table[c] = static_cast<uint8_t>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return table;
}

constexpr std::array<uint8_t, 256> kFold = makeFoldTable();

// Hash and displace: a name's bucket gives a displacement that places it in
// a slot of its own. The tables were computed offline for exactly the names
// above; a slot holds a code, 0 for an empty slot.
constexpr size_t kBuckets = 64;
constexpr size_t kSlotCount = 256;

constexpr uint16_t kDisplacements[kBuckets] = {
    2, 1, 0, 1, 0, 0, 0, 0, 8, 1, 1, 0,
    0, 1, 1, 2, 1, 0, 4, 1, 0, 2, 0, 0,
    0, 0, 1, 2, 2, 5, 0, 0, 1, 0, 0, 1,
    0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 2, 2,
    3, 0, 0, 0, 0, 2, 1, 1, 2, 5, 3, 1,
    0, 0, 0, 1,
};

constexpr uint8_t kSlots[kSlotCount] = {
    0, 57, 76, 0, 83, 0, 35, 0, 123, 0, 0, 0, 0, 0, 70, 36,
    0, 98, 34, 0, 0, 0, 6, 0, 0, 115, 0, 0, 0, 15, 16, 0,
    87, 62, 0, 78, 101, 51, 73, 14, 0, 92, 0, 52, 85, 0, 110, 0,
    0, 75, 17, 0, 58, 0, 116, 27, 71, 0, 0, 0, 0, 11, 42, 0,
    0, 0, 0, 0, 46, 72, 56, 0, 0, 0, 0, 111, 69, 49, 2, 68,
    122, 59, 32, 12, 0, 0, 80, 106, 33, 30, 77, 39, 0, 0, 100, 0,
    96, 0, 113, 118, 0, 0, 29, 55, 0, 89, 0, 66, 0, 38, 0, 0,
    0, 0, 82, 0, 0, 0, 13, 0, 0, 0, 107, 104, 0, 84, 108, 8,
    4, 119, 79, 28, 86, 0, 60, 125, 0, 0, 0, 7, 9, 0, 61, 0,
    23, 112, 40, 0, 31, 99, 19, 0, 0, 5, 0, 47, 26, 0, 44, 0,
    22, 0, 41, 93, 25, 0, 64, 117, 0, 0, 0, 0, 0, 0, 10, 0,
    91, 0, 63, 105, 65, 0, 0, 0, 88, 0, 0, 43, 0, 109, 18, 81,
    0, 0, 45, 50, 0, 0, 0, 0, 0, 120, 0, 0, 0, 3, 121, 0,
    0, 0, 102, 0, 0, 0, 48, 0, 0, 20, 54, 97, 0, 37, 94, 0,
    103, 0, 0, 114, 0, 0, 0, 124, 0, 74, 67, 0, 0, 53, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 95, 0, 24, 0, 0, 90, 21, 0,
};

uint32_t foldedHash(const char* name, size_t length)
{
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < length; ++i) {
        hash ^= kFold[static_cast<uint8_t>(name[i])];
        hash *= 16777619u;
    }
    return hash;
}

size_t slotFor(uint32_t hash)
{
    uint32_t step = (hash >> 16) | 1;
    return (hash + kDisplacements[hash % kBuckets] * step) % kSlotCount;
}

bool equalsIgnoringCase(const char* name, size_t length, const std::string& candidate)
{
    if (length != candidate.size())
        return false;
    if ((static_cast<uint8_t>(name[0]) & 0xDF) != (static_cast<uint8_t>(candidate[0]) & 0xDF))
        return false;
    for (size_t i = 1; i < length; ++i) {
        if (kFold[static_cast<uint8_t>(name[i])] != kFold[static_cast<uint8_t>(candidate[i])])
            return false;
    }
    return true;
}

// Built once, never freed: header lists point into it until the process ends.
const std::array<std::string, 256>& nameTable()
{
    static const auto* table = [] {
        auto* names = new std::array<std::string, 256>();
        for (size_t i = 0; i < kCommonCount; ++i)
            (*names)[kHeaderCodeCommonFirst + i] = kCommonNames[i];
        return names;
    }();
    return *table;
}

const std::bitset<256>& spdyExcludedCodes()
{
    static const auto* codes = [] {
        auto* set = new std::bitset<256>();
        for (HeaderCode code : {HEADER_CONNECTION, HEADER_HOST, HEADER_KEEP_ALIVE, HEADER_PROXY_CONNECTION,
                 HEADER_TRANSFER_ENCODING, HEADER_UPGRADE})
            set->set(code);
        return set;
    }();
    return *codes;
}

// Build the tables during static initialisation, before any list exists.
[[maybe_unused]] const bool kTablesBuilt = (nameTable(), spdyExcludedCodes(), true);

} // namespace

HeaderCode headerCodeForName(const char* name, size_t length)
{
    if (length < kMinNameLength || length > kMaxNameLength)
        return HEADER_OTHER;
    uint8_t code = kSlots[slotFor(foldedHash(name, length))];
    if (code == HEADER_NONE)
        return HEADER_OTHER;
    if (!equalsIgnoringCase(name, length, nameTable()[code]))
        return HEADER_OTHER;
    return static_cast<HeaderCode>(code);
}

const std::string& headerNameForCode(HeaderCode code)
{
    return nameTable()[code];
}

bool isSPDYExcludedHeader(HeaderCode code)
{
    return spdyExcludedCodes().test(code);
}

} // namespace halvora::quintar
