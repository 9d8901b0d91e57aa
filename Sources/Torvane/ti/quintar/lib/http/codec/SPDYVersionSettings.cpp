#include <ti/quintar/lib/http/codec/SPDYVersionSettings.h>

#include <glog/logging.h>

namespace halvora {
namespace quintar {

namespace {

// The spdy/2 dictionary, its terminating zero byte included (907 bytes).
const char kSPDY2Dictionary[] =
    "optionsgetheadpostputdeletetraceacceptaccept-charsetaccept-encodingaccep"
    "t-languageauthorizationexpectfromhostif-modified-sinceif-matchif-none-ma"
    "tchif-rangeif-unmodifiedsincemax-forwardsproxy-authorizationrangereferer"
    "teuser-agent100101200201202203204205206300301302303304305306307400401402"
    "403404405406407408409410411412413414415416417500501502503504505accept-ra"
    "ngesageetaglocationproxy-authenticatepublicretry-afterservervarywarningw"
    "ww-authenticateallowcontent-basecontent-encodingcache-controlconnectiond"
    "atetrailertransfer-encodingupgradeviawarningcontent-languagecontent-leng"
    "thcontent-locationcontent-md5content-rangecontent-typeetagexpireslast-mo"
    "difiedset-cookieMondayTuesdayWednesdayThursdayFridaySaturdaySundayJanFeb"
    "MarAprMayJunJulAugSepOctNovDecchunkedtext/htmlimage/pngimage/jpgimage/gi"
    "fapplication/xmlapplication/xhtmltext/plainpublicmax-agecharset=iso-8859"
    "-1utf-8gzipdeflateHTTP/1.1statusversionurl";

// The spdy/3 dictionary (1423 bytes): length-prefixed header names and
// values, then common value text.
const char kSPDY3Dictionary[] =
    "\x00\x00\x00\x07" "options"
    "\x00\x00\x00\x04" "head"
    "\x00\x00\x00\x04" "post"
    "\x00\x00\x00\x03" "put"
    "\x00\x00\x00\x06" "delete"
    "\x00\x00\x00\x05" "trace"
    "\x00\x00\x00\x06" "accept"
    "\x00\x00\x00\x0e" "accept-charset"
    "\x00\x00\x00\x0f" "accept-encoding"
    "\x00\x00\x00\x0f" "accept-language"
    "\x00\x00\x00\x0d" "accept-ranges"
    "\x00\x00\x00\x03" "age"
    "\x00\x00\x00\x05" "allow"
    "\x00\x00\x00\x0d" "authorization"
    "\x00\x00\x00\x0d" "cache-control"
    "\x00\x00\x00\x0a" "connection"
    "\x00\x00\x00\x0c" "content-base"
    "\x00\x00\x00\x10" "content-encoding"
    "\x00\x00\x00\x10" "content-language"
    "\x00\x00\x00\x0e" "content-length"
    "\x00\x00\x00\x10" "content-location"
    "\x00\x00\x00\x0b" "content-md5"
    "\x00\x00\x00\x0d" "content-range"
    "\x00\x00\x00\x0c" "content-type"
    "\x00\x00\x00\x04" "date"
    "\x00\x00\x00\x04" "etag"
    "\x00\x00\x00\x06" "expect"
    "\x00\x00\x00\x07" "expires"
    "\x00\x00\x00\x04" "from"
    "\x00\x00\x00\x04" "host"
    "\x00\x00\x00\x08" "if-match"
    "\x00\x00\x00\x11" "if-modified-since"
    "\x00\x00\x00\x0d" "if-none-match"
    "\x00\x00\x00\x08" "if-range"
    "\x00\x00\x00\x13" "if-unmodified-since"
    "\x00\x00\x00\x0d" "last-modified"
    "\x00\x00\x00\x08" "location"
    "\x00\x00\x00\x0c" "max-forwards"
    "\x00\x00\x00\x06" "pragma"
    "\x00\x00\x00\x12" "proxy-authenticate"
    "\x00\x00\x00\x13" "proxy-authorization"
    "\x00\x00\x00\x05" "range"
    "\x00\x00\x00\x07" "referer"
    "\x00\x00\x00\x0b" "retry-after"
    "\x00\x00\x00\x06" "server"
    "\x00\x00\x00\x02" "te"
    "\x00\x00\x00\x07" "trailer"
    "\x00\x00\x00\x11" "transfer-encoding"
    "\x00\x00\x00\x07" "upgrade"
    "\x00\x00\x00\x0a" "user-agent"
    "\x00\x00\x00\x04" "vary"
    "\x00\x00\x00\x03" "via"
    "\x00\x00\x00\x07" "warning"
    "\x00\x00\x00\x10" "www-authenticate"
    "\x00\x00\x00\x06" "method"
    "\x00\x00\x00\x03" "get"
    "\x00\x00\x00\x06" "status"
    "\x00\x00\x00\x06" "200 OK"
    "\x00\x00\x00\x07" "version"
    "\x00\x00\x00\x08" "HTTP/1.1"
    "\x00\x00\x00\x03" "url"
    "\x00\x00\x00\x06" "public"
    "\x00\x00\x00\x0a" "set-cookie"
    "\x00\x00\x00\x0a" "keep-alive"
    "\x00\x00\x00\x06" "origin"
    "100101201202205206300302303304305306307402405406407408409410411412413414"
    "415416417502504505203 Non-Authoritative Information204 No Content301 Mov"
    "ed Permanently400 Bad Request401 Unauthorized403 Forbidden404 Not Found5"
    "00 Internal Server Error501 Not Implemented503 Service UnavailableJan Fe"
    "b Mar Apr May Jun Jul Aug Sept Oct Nov Dec 00:00:00 Mon, Tue, Wed, Thu, "
    "Fri, Sat, Sun, GMTchunked,text/html,image/png,image/jpg,image/gif,applic"
    "ation/xml,application/xhtml+xml,text/plain,text/javascript,publicprivate"
    "max-age=gzip,deflate,sdchcharset=utf-8charset=iso-8859-1,utf-,*,enq=0.";

static_assert(sizeof(kSPDY2Dictionary) == 907, "spdy/2 dictionary size");
static_assert(sizeof(kSPDY3Dictionary) - 1 == 1423, "spdy/3 dictionary size");

} // namespace

static uint32_t parseSize16(Cursor& cursor) { return cursor.read<uint16_t>(); }
static uint32_t parseSize32(Cursor& cursor) { return cursor.read<uint32_t>(); }

static void appendSize16(uint8_t*& out, uint32_t size)
{
    cursor_detail::toBigEndian(static_cast<uint16_t>(size), out);
    out += 2;
}

static void appendSize32(uint8_t*& out, uint32_t size)
{
    cursor_detail::toBigEndian(size, out);
    out += 4;
}

bool versionFromProtocolString(const std::string& protocol, SPDYVersion& version)
{
    if (protocol.size() < 6)
        return false;
    if (protocol == "spdy/3.1") {
        version = SPDY3_1;
        return true;
    }
    if (protocol == "spdy/3") {
        version = SPDY3;
        return true;
    }
    if (protocol == "spdy/2") {
        version = SPDY2;
        return true;
    }
    return false;
}

const SPDYVersionSettings& getVersionSettings(SPDYVersion spdyVersion)
{
    static const SPDYVersionSettings table[] = {
        { "version", "status", "method", "url", "scheme", "", "spdy/2",
            parseSize16, appendSize16,
            reinterpret_cast<const unsigned char*>(kSPDY2Dictionary), sizeof(kSPDY2Dictionary),
            0x8002, 6, 2, 4, 6, 2, 0 },
        { ":version", ":status", ":method", ":path", ":scheme", ":host", "spdy/3",
            parseSize32, appendSize32,
            reinterpret_cast<const unsigned char*>(kSPDY3Dictionary), sizeof(kSPDY3Dictionary) - 1,
            0x8003, 4, 4, 8, 5, 3, 0 },
        { ":version", ":status", ":method", ":path", ":scheme", ":host", "spdy/3",
            parseSize32, appendSize32,
            reinterpret_cast<const unsigned char*>(kSPDY3Dictionary), sizeof(kSPDY3Dictionary) - 1,
            0x8003, 4, 4, 8, 5, 3, 1 },
    };
    int version = static_cast<int>(spdyVersion);
    CHECK(version >= 0 && version < 3);
    return table[version];
}

} // namespace quintar
} // namespace halvora
