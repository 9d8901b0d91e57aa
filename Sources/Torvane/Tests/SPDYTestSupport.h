// SPDYTestSupport.h: a hand-driven SPDY peer for the codec tests: frames
// written byte by byte, header blocks compressed and decompressed with
// zlib streams of the test's own, dictionaries rebuilt from their published
// layout, and a callback that records what the codec reports.
#pragma once

#include <ti/quintar/lib/http/codec/HTTPCodec.h>
#include <ti/quintar/lib/http/codec/SPDYCodec.h>

#include <mossbank/io/IOBuf.h>
#include <mossbank/io/IOBufQueue.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace spdy_test {

using halvora::quintar::HTTPCodec;
using halvora::quintar::HTTPException;
using halvora::quintar::HTTPMessage;
using Pairs = std::vector<std::pair<std::string, std::string>>;

inline void put16(std::string& out, uint16_t v)
{
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

inline void put32(std::string& out, uint32_t v)
{
    put16(out, static_cast<uint16_t>(v >> 16));
    put16(out, static_cast<uint16_t>(v));
}

inline std::string be32(uint32_t v)
{
    std::string s;
    put32(s, v);
    return s;
}

inline std::string be16(uint16_t v)
{
    std::string s;
    put16(s, v);
    return s;
}

/// The spdy/2 dictionary: header names, status codes and common values run
/// together, with its terminating zero byte.
inline std::string spdy2Dictionary()
{
    const char* parts[] = {
        "options", "get", "head", "post", "put", "delete", "trace", "accept", "accept-charset", "accept-encoding",
        "accept-language", "authorization", "expect", "from", "host", "if-modified-since", "if-match",
        "if-none-match", "if-range", "if-unmodifiedsince", "max-forwards", "proxy-authorization", "range",
        "referer", "te", "user-agent",
        "100", "101", "200", "201", "202", "203", "204", "205", "206", "300", "301", "302", "303", "304", "305",
        "306", "307", "400", "401", "402", "403", "404", "405", "406", "407", "408", "409", "410", "411", "412",
        "413", "414", "415", "416", "417", "500", "501", "502", "503", "504", "505",
        "accept-ranges", "age", "etag", "location", "proxy-authenticate", "public", "retry-after", "server",
        "vary", "warning", "www-authenticate", "allow", "content-base", "content-encoding", "cache-control",
        "connection", "date", "trailer", "transfer-encoding", "upgrade", "via", "warning", "content-language",
        "content-length", "content-location", "content-md5", "content-range", "content-type", "etag", "expires",
        "last-modified", "set-cookie",
        "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday",
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec",
        "chunked", "text/html", "image/png", "image/jpg", "image/gif", "application/xml", "application/xhtml",
        "text/plain", "public", "max-age", "charset=iso-8859-1", "utf-8", "gzip", "deflate", "HTTP/1.1", "status",
        "version", "url",
    };
    std::string d;
    for (const char* p : parts)
        d += p;
    d.push_back('\0');
    return d;
}

/// The spdy/3 dictionary: length-prefixed names and values, then common
/// value text.
inline std::string spdy3Dictionary()
{
    const char* words[] = {
        "options", "head", "post", "put", "delete", "trace", "accept", "accept-charset", "accept-encoding",
        "accept-language", "accept-ranges", "age", "allow", "authorization", "cache-control", "connection",
        "content-base", "content-encoding", "content-language", "content-length", "content-location",
        "content-md5", "content-range", "content-type", "date", "etag", "expect", "expires", "from", "host",
        "if-match", "if-modified-since", "if-none-match", "if-range", "if-unmodified-since", "last-modified",
        "location", "max-forwards", "pragma", "proxy-authenticate", "proxy-authorization", "range", "referer",
        "retry-after", "server", "te", "trailer", "transfer-encoding", "upgrade", "user-agent", "vary", "via",
        "warning", "www-authenticate", "method", "get", "status", "200 OK", "version", "HTTP/1.1", "url",
        "public", "set-cookie", "keep-alive", "origin",
    };
    std::string d;
    for (const char* w : words) {
        put32(d, static_cast<uint32_t>(std::strlen(w)));
        d += w;
    }
    const char* codes[] = { "100", "101", "201", "202", "205", "206", "300", "302", "303", "304", "305", "306",
        "307", "402", "405", "406", "407", "408", "409", "410", "411", "412", "413", "414", "415", "416", "417",
        "502", "504", "505" };
    for (const char* c : codes)
        d += c;
    d += "203 Non-Authoritative Information" "204 No Content" "301 Moved Permanently" "400 Bad Request"
         "401 Unauthorized" "403 Forbidden" "404 Not Found" "500 Internal Server Error" "501 Not Implemented"
         "503 Service Unavailable";
    d += "Jan Feb Mar Apr May Jun Jul Aug Sept Oct Nov Dec 00:00:00 Mon, Tue, Wed, Thu, Fri, Sat, Sun, GMT";
    d += "chunked,text/html,image/png,image/jpg,image/gif,application/xml,application/xhtml+xml,text/plain,"
         "text/javascript,publicprivatemax-age=gzip,deflate,sdchcharset=utf-8charset=iso-8859-1,utf-,*,enq=0.";
    return d;
}

/// `major`: 2 or 3.
inline std::string dictionaryFor(int major) { return major == 2 ? spdy2Dictionary() : spdy3Dictionary(); }

/// An uncompressed name/value block, lengths of 2 (spdy/2) or 4 bytes.
inline std::string nameValueBlock(int major, const Pairs& pairs)
{
    auto size = [&](std::string& out, size_t v) {
        if (major == 2)
            put16(out, static_cast<uint16_t>(v));
        else
            put32(out, static_cast<uint32_t>(v));
    };
    std::string out;
    size(out, pairs.size());
    for (const auto& [name, value] : pairs) {
        size(out, name.size());
        out += name;
        size(out, value.size());
        out += value;
    }
    return out;
}

/// Reads a block back into pairs; fails the test on a malformed block.
inline Pairs parseNameValueBlock(int major, const std::string& block)
{
    size_t pos = 0;
    auto size = [&]() -> size_t {
        size_t n = major == 2 ? 2 : 4;
        EXPECT_LE(pos + n, block.size());
        if (pos + n > block.size())
            return 0;
        size_t v = 0;
        for (size_t i = 0; i < n; ++i)
            v = (v << 8) | static_cast<uint8_t>(block[pos + i]);
        pos += n;
        return v;
    };
    Pairs pairs;
    size_t count = size();
    for (size_t i = 0; i < count; ++i) {
        size_t nameLength = size();
        std::string name = block.substr(pos, nameLength);
        pos += nameLength;
        size_t valueLength = size();
        std::string value = block.substr(pos, valueLength);
        pos += valueLength;
        pairs.emplace_back(name, value);
    }
    EXPECT_EQ(pos, block.size());
    return pairs;
}

/// The compressing side of a peer: one zlib stream with the dictionary,
/// one sync flush per block.
class PeerCompressor {
public:
    explicit PeerCompressor(int major, int level = Z_DEFAULT_COMPRESSION, const std::string& dictionary = {})
    {
        std::memset(&stream_, 0, sizeof(stream_));
        EXPECT_EQ(Z_OK, deflateInit(&stream_, level));
        std::string dict = dictionary.empty() ? dictionaryFor(major) : dictionary;
        EXPECT_EQ(Z_OK, deflateSetDictionary(&stream_, reinterpret_cast<const Bytef*>(dict.data()),
                            static_cast<uInt>(dict.size())));
    }
    ~PeerCompressor() { deflateEnd(&stream_); }

    std::string compress(const std::string& block)
    {
        std::string out(block.size() + 1024, '\0');
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
        stream_.avail_in = static_cast<uInt>(block.size());
        stream_.next_out = reinterpret_cast<Bytef*>(out.data());
        stream_.avail_out = static_cast<uInt>(out.size());
        EXPECT_EQ(Z_OK, deflate(&stream_, Z_SYNC_FLUSH));
        EXPECT_EQ(0u, stream_.avail_in);
        out.resize(out.size() - stream_.avail_out);
        return out;
    }

private:
    z_stream stream_;
};

/// The decompressing side of a peer.
class PeerDecompressor {
public:
    explicit PeerDecompressor(int major)
        : dictionary_(dictionaryFor(major))
    {
        std::memset(&stream_, 0, sizeof(stream_));
        EXPECT_EQ(Z_OK, inflateInit(&stream_));
    }
    ~PeerDecompressor() { inflateEnd(&stream_); }

    std::string decompress(const std::string& block)
    {
        std::string out;
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
        stream_.avail_in = static_cast<uInt>(block.size());
        didAskForDictionary = false;
        while (stream_.avail_in > 0) {
            char buf[4096];
            stream_.next_out = reinterpret_cast<Bytef*>(buf);
            stream_.avail_out = sizeof(buf);
            int r = inflate(&stream_, Z_SYNC_FLUSH);
            if (r == Z_NEED_DICT) {
                didAskForDictionary = true;
                EXPECT_EQ(Z_OK, inflateSetDictionary(&stream_, reinterpret_cast<const Bytef*>(dictionary_.data()),
                                    static_cast<uInt>(dictionary_.size())));
                continue;
            }
            EXPECT_TRUE(r == Z_OK || r == Z_BUF_ERROR) << "inflate: " << r;
            if (r != Z_OK && r != Z_BUF_ERROR)
                break;
            out.append(buf, sizeof(buf) - stream_.avail_out);
        }
        return out;
    }

    bool didAskForDictionary = false;

private:
    std::string dictionary_;
    z_stream stream_;
};

/// A control frame; `length` overrides the payload's length when given.
inline std::string controlFrame(uint16_t version, uint16_t type, uint8_t flags, const std::string& payload,
    int64_t length = -1)
{
    std::string f;
    put16(f, static_cast<uint16_t>(0x8000 | version));
    put16(f, type);
    put32(f, static_cast<uint32_t>(flags) << 24 | static_cast<uint32_t>(length >= 0 ? length : payload.size()));
    return f + payload;
}

inline std::string dataFrame(uint32_t stream, uint8_t flags, const std::string& payload)
{
    std::string f;
    put32(f, stream);
    put32(f, static_cast<uint32_t>(flags) << 24 | static_cast<uint32_t>(payload.size()));
    return f + payload;
}

inline std::unique_ptr<mossbank::IOBuf> toIOBuf(const std::string& bytes)
{
    auto buf = mossbank::IOBuf::create(bytes.size());
    std::memcpy(buf->writableData(), bytes.data(), bytes.size());
    buf->append(bytes.size());
    return buf;
}

inline std::string toString(const mossbank::IOBuf* chain)
{
    std::string out;
    if (!chain)
        return out;
    const mossbank::IOBuf* b = chain;
    do {
        out.append(reinterpret_cast<const char*>(b->data()), b->length());
        b = b->next();
    } while (b != chain);
    return out;
}

inline std::string drain(mossbank::IOBufQueue& queue)
{
    auto chain = queue.move();
    return toString(chain.get());
}

/// Records the codec's events as short strings.
class RecordingCallback : public HTTPCodec::Callback {
public:
    void onMessageBegin(HTTPCodec::StreamID stream, HTTPMessage* msg) override
    {
        events.push_back("begin " + std::to_string(stream) + (msg ? "" : " null"));
    }
    void onPushMessageBegin(HTTPCodec::StreamID stream, HTTPCodec::StreamID assoc, HTTPMessage* msg) override
    {
        events.push_back("push " + std::to_string(stream) + " " + std::to_string(assoc) + (msg ? "" : " null"));
    }
    void onHeadersComplete(HTTPCodec::StreamID stream, std::unique_ptr<HTTPMessage> msg) override
    {
        events.push_back("headers " + std::to_string(stream));
        messages[stream] = std::move(msg);
    }
    void onBody(HTTPCodec::StreamID stream, std::unique_ptr<mossbank::IOBuf> chain) override
    {
        std::string data = toString(chain.get());
        events.push_back("body " + std::to_string(stream) + " " + std::to_string(data.size()));
        bodies[stream] += data;
    }
    void onTrailersComplete(HTTPCodec::StreamID stream, std::unique_ptr<halvora::quintar::HTTPHeaders>) override
    {
        events.push_back("trailers " + std::to_string(stream));
    }
    void onMessageComplete(HTTPCodec::StreamID stream, bool upgrade) override
    {
        events.push_back("eom " + std::to_string(stream) + (upgrade ? " upgrade" : ""));
    }
    void onError(HTTPCodec::StreamID stream, const HTTPException& error, bool newTxn) override
    {
        events.push_back("error " + std::to_string(stream) + (newTxn ? " new" : ""));
        errors.push_back(error);
    }
    void onAbort(HTTPCodec::StreamID stream) override { events.push_back("abort " + std::to_string(stream)); }
    void onGoaway(uint64_t lastGood) override { events.push_back("goaway " + std::to_string(lastGood)); }
    void onPingRequest(uint64_t id) override { events.push_back("ping " + std::to_string(id)); }
    void onPingReply(uint64_t id) override { events.push_back("pong " + std::to_string(id)); }
    void onWindowUpdate(HTTPCodec::StreamID stream, uint32_t amount) override
    {
        events.push_back("window " + std::to_string(stream) + " " + std::to_string(amount));
    }
    void onSettingsInitialWindowSize(uint32_t size) override { events.push_back("initwindow " + std::to_string(size)); }
    void onSettingsMaxConcurrentStreams(uint32_t n) override { events.push_back("maxstreams " + std::to_string(n)); }
    uint32_t numIncomingStreams() const override { return incomingStreams; }

    std::string joined() const
    {
        std::string out;
        for (const auto& e : events)
            out += (out.empty() ? "" : ", ") + e;
        return out;
    }

    std::vector<std::string> events;
    std::map<HTTPCodec::StreamID, std::unique_ptr<HTTPMessage>> messages;
    std::map<HTTPCodec::StreamID, std::string> bodies;
    std::vector<HTTPException> errors;
    uint32_t incomingStreams = 0;
};

/// Offers bytes to a codec the way a session does: what the codec leaves
/// unconsumed is offered again, in front of the next piece.
class Feeder {
public:
    explicit Feeder(HTTPCodec& codec)
        : codec_(codec)
    {
    }

    /// Returns the bytes consumed by this call.
    size_t feed(const std::string& bytes)
    {
        queue_.appendBytes(bytes.data(), bytes.size());
        if (queue_.empty())
            return 0;
        auto chain = queue_.move();
        size_t consumed = codec_.onIngress(*chain);
        std::string rest = toString(chain.get()).substr(consumed);
        queue_.appendBytes(rest.data(), rest.size());
        return consumed;
    }

    /// Feeds `bytes` in pieces of `step` bytes.
    void feedInPieces(const std::string& bytes, size_t step)
    {
        for (size_t pos = 0; pos < bytes.size(); pos += step)
            feed(bytes.substr(pos, step));
    }

private:
    HTTPCodec& codec_;
    mossbank::IOBufQueue queue_;
};

} // namespace spdy_test

namespace spdy_test {

inline int majorOf(halvora::quintar::SPDYVersion version)
{
    return version == halvora::quintar::SPDY2 ? 2 : 3;
}

inline std::string synStreamFrame(int major, uint32_t stream, uint32_t assoc, uint8_t priority, uint8_t flags,
    const std::string& block)
{
    std::string payload = be32(stream) + be32(assoc);
    payload.push_back(static_cast<char>(priority << (major == 2 ? 6 : 5)));
    payload.push_back('\0');
    return controlFrame(static_cast<uint16_t>(major), 1, flags, payload + block);
}

inline std::string synReplyFrame(int major, uint32_t stream, uint8_t flags, const std::string& block)
{
    std::string payload = be32(stream) + (major == 2 ? std::string(2, '\0') : std::string());
    return controlFrame(static_cast<uint16_t>(major), 2, flags, payload + block);
}

inline std::string headersFrame(int major, uint32_t stream, uint8_t flags, const std::string& block)
{
    std::string payload = be32(stream) + (major == 2 ? std::string(2, '\0') : std::string());
    return controlFrame(static_cast<uint16_t>(major), 8, flags, payload + block);
}

/// A codec, its recording callback and the peer's compressor, wired up.
struct CodecHarness {
    CodecHarness(halvora::quintar::TransportDirection direction, halvora::quintar::SPDYVersion version)
        : major(majorOf(version))
        , codec(direction, version)
        , feeder(codec)
        , peer(major)
    {
        codec.setCallback(&callback);
    }

    /// A compressed header block of the peer's stream.
    std::string block(const Pairs& pairs) { return peer.compress(nameValueBlock(major, pairs)); }

    int major;
    halvora::quintar::SPDYCodec codec;
    RecordingCallback callback;
    Feeder feeder;
    PeerCompressor peer;
};

} // namespace spdy_test
