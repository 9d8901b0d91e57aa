// SPDYCodecHeaderBlock.cpp: compressed name/value blocks, the per-thread
// cache of primed zlib streams and the per-thread header buffer.
#include <ti/quintar/lib/http/codec/SPDYCodec.h>

#include <ti/quintar/lib/http/codec/SPDYConstants.h>
#include <ti/quintar/lib/http/codec/SPDYErrors.h>

#include <mossbank/ThreadLocal.h>

#include <glog/logging.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace halvora {
namespace quintar {

namespace {

using DeflateContextMap = std::map<SPDYCodec::DeflateConfiguration, std::unique_ptr<SPDYCodec::DeflateContext>>;

mossbank::ThreadLocalSlot<DeflateContextMap>& deflateContextSlot()
{
    static auto* slot = new mossbank::ThreadLocalSlot<DeflateContextMap>();
    return *slot;
}

mossbank::ThreadLocalSlot<mossbank::IOBuf>& headerBufferSlot()
{
    static auto* slot = new mossbank::ThreadLocalSlot<mossbank::IOBuf>();
    return *slot;
}

// Slots are allocated at start-up, not on a thread's first codec.
[[maybe_unused]] const bool kSlotsAllocated = (deflateContextSlot(), headerBufferSlot(), true);

constexpr uint64_t kHeaderBufferCapacity = 0xffffff;

} // namespace

SPDYCodec::DeflateContext::DeflateContext(SPDYVersion version, int compressionLevel)
{
    const SPDYVersionSettings& settings = getVersionSettings(version);
    std::memset(&deflater, 0, sizeof(deflater));
    std::memset(&inflater, 0, sizeof(inflater));
    int r = deflateInit2(&deflater, compressionLevel, Z_DEFLATED, 11, 1, Z_DEFAULT_STRATEGY);
    CHECK(r == Z_OK);
    r = deflateSetDictionary(&deflater, settings.dictionary, settings.dictionarySize);
    CHECK(r == Z_OK);
    r = inflateInit(&inflater);
    CHECK(r == Z_OK);
}

SPDYCodec::DeflateContext::~DeflateContext()
{
    deflateEnd(&deflater);
    inflateEnd(&inflater);
}

const SPDYCodec::DeflateContext& SPDYCodec::getDeflateContext(SPDYVersion version, int compressionLevel)
{
    auto& slot = deflateContextSlot();
    DeflateContextMap* map = slot.get();
    if (!map) {
        map = new DeflateContextMap();
        slot.reset(map);
    }
    auto& context = (*map)[DeflateConfiguration { version, compressionLevel }];
    if (!context)
        context = std::make_unique<DeflateContext>(version, compressionLevel);
    return *context;
}

mossbank::IOBuf& SPDYCodec::getHeaderBuffer()
{
    auto& slot = headerBufferSlot();
    mossbank::IOBuf* buf = slot.get();
    if (!buf) {
        buf = new mossbank::IOBuf(kHeaderBufferCapacity);
        slot.reset(buf);
        return *buf;
    }
    buf->trimEnd(buf->length());
    // Move the window's start back to the storage start.
    buf->reserve(0, buf->capacity());
    return *buf;
}

size_t SPDYCodec::decodeHeaderBlock(StreamID stream, Cursor& cursor, size_t& avail, HeaderPieceList& pieces,
    HTTPHeaderSize* sizes)
{
    const bool isNew = type_ != spdy::HEADERS;
    const auto streamID = static_cast<uint32_t>(stream);
    mossbank::IOBuf& out = getHeaderBuffer();
    size_t consumed = 0;

    while (length_ > 0) {
        auto [data, contiguous] = cursor.peek();
        auto chunk = static_cast<uint32_t>(std::min<size_t>(contiguous, length_));
        inflater_.next_in = const_cast<Bytef*>(data);
        inflater_.avail_in = chunk;
        bool again = false;
        do {
            if (out.tailroom() == 0) {
                LOG(ERROR) << "Doubling capacity of SPDY headers buffer";
                out.reserve(0, out.capacity());
            }
            inflater_.next_out = out.writableTail();
            inflater_.avail_out = static_cast<uInt>(std::min<uint64_t>(out.tailroom(), UINT32_MAX));
            uInt room = inflater_.avail_out;
            int r = inflate(&inflater_, Z_NO_FLUSH);
            bool dictionarySet = false;
            if (r == Z_OK) {
                out.append(room - inflater_.avail_out);
                if (out.length() > maxFrameLength_) {
                    LOG(ERROR) << "Decompressed headers too large";
                    reportStreamError(streamID, isNew, spdy::RST_FRAME_TOO_LARGE, "");
                    failSession(spdy::RST_PROTOCOL_ERROR);
                }
            } else if (r == Z_NEED_DICT) {
                r = inflateSetDictionary(&inflater_, versionSettings_.dictionary, versionSettings_.dictionarySize);
                if (r != Z_OK) {
                    LOG(ERROR) << "inflate set dictionary failed with error=" << r;
                    failSession(spdy::RST_PROTOCOL_ERROR);
                }
                dictionarySet = true;
            } else {
                LOG(ERROR) << "inflate failed with error=" << r;
                failSession(spdy::RST_PROTOCOL_ERROR);
            }
            again = inflater_.avail_in > 0 && (inflater_.avail_out == 0 || dictionarySet);
        } while (again);
        cursor.skip(chunk);
        length_ -= chunk;
        avail -= chunk;
        consumed += chunk;
    }

    // The decompressed block: a count, then length-prefixed names and values.
    if (out.length() > 0 || consumed > 0) {
        Cursor block(&out);
        uint32_t count = versionSettings_.parseSize(block);
        for (uint64_t i = 0; i < static_cast<uint64_t>(count) * 2; ++i) {
            uint32_t length = versionSettings_.parseSize(block);
            if (block.totalLength() < length)
                throw std::out_of_range("underflow");
            const char* str = length ? reinterpret_cast<const char*>(block.peek().first) : "";
            block.skip(length);
            pieces.push_back({ str, length, false });
        }
    }

    uint64_t expandedSize = 0;
    const size_t pairCount = pieces.size() / 2;
    for (size_t pair = 0; pair < pairCount; ++pair) {
        const HeaderPiece name = pieces[pair * 2];
        if (name.len == 0)
            throw SPDYStreamFailed(isNew, streamID, spdy::RST_PROTOCOL_ERROR, "empty header name");
        for (uint32_t i = 0; i < name.len; ++i) {
            auto c = static_cast<uint8_t>(name.str[i]);
            if (c < 0x20 || c > 0x7e || (c >= 'A' && c <= 'Z'))
                throw SPDYStreamFailed(isNew, streamID, spdy::RST_PROTOCOL_ERROR, "Invalid header value");
        }
        HeaderPiece& value = pieces[pair * 2 + 1];
        const char* end = value.str + value.len;
        const char* zero = static_cast<const char*>(std::memchr(value.str, 0, value.len));
        if (!zero)
            continue;
        // Several values of one header, zero-separated: the first stays in
        // place, each further one becomes its own name/value pair.
        const char* partStart = value.str;
        bool first = true;
        while (true) {
            const char* partEnd = static_cast<const char*>(std::memchr(partStart, 0, end - partStart));
            if (!partEnd)
                partEnd = end;
            if (partEnd == partStart)
                throw SPDYStreamFailed(isNew, streamID, spdy::RST_PROTOCOL_ERROR, "Empty value");
            auto partLength = static_cast<uint32_t>(partEnd - partStart);
            if (first) {
                value.len = partLength;
                first = false;
            } else {
                pieces.push_back({ name.str, name.len, true });
                pieces.push_back({ partStart, partLength, true });
                expandedSize += name.len + partLength;
            }
            if (partEnd == end)
                break;
            partStart = partEnd + 1;
        }
    }
    if (expandedSize > spdy::kMaxExpandedHeaderBytes)
        throw SPDYStreamFailed(isNew, streamID, spdy::RST_PROTOCOL_ERROR, "Expanded headers too large");

    if (sizes) {
        sizes->compressed = static_cast<uint32_t>(consumed);
        sizes->uncompressed = static_cast<uint32_t>(out.length());
    }
    return consumed;
}

void SPDYCodec::encodeHeaderBlock(std::unique_ptr<mossbank::IOBuf>& out, std::vector<NameValueRef>& refs,
    uint32_t headroom, HTTPHeaderSize* sizes)
{
    std::sort(refs.begin(), refs.end(), [](const NameValueRef& a, const NameValueRef& b) {
        if (a.code != b.code)
            return a.code < b.code;
        return *a.name < *b.name;
    });

    const uint32_t nvSize = versionSettings_.nameValueSize;
    uint64_t maxLength = nvSize;
    for (const auto& ref : refs)
        maxLength += ref.name->size() + 2 * nvSize + ref.value->size();
    VLOG(4) << "reserving " << maxLength << " bytes for uncompressed headers";

    mossbank::IOBuf& block = getHeaderBuffer();
    block.reserve(0, maxLength);
    uint8_t* const start = block.writableData();
    uint8_t* dst = start + nvSize;
    uint32_t pairCount = 0;
    const NameValueRef* previous = nullptr;
    uint8_t* previousValueLength = nullptr;
    uint32_t previousValueSize = 0;
    for (const auto& ref : refs) {
        if (previous && previous->code == ref.code && *previous->name == *ref.name) {
            // Another value of the same header: join with a zero byte.
            *dst++ = 0;
            std::memcpy(dst, ref.value->data(), ref.value->size());
            dst += ref.value->size();
            previousValueSize += 1 + static_cast<uint32_t>(ref.value->size());
            uint8_t* lengthField = previousValueLength;
            versionSettings_.appendSize(lengthField, previousValueSize);
            continue;
        }
        ++pairCount;
        versionSettings_.appendSize(dst, static_cast<uint32_t>(ref.name->size()));
        for (char c : *ref.name)
            *dst++ = static_cast<uint8_t>((c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c);
        previousValueLength = dst;
        previousValueSize = static_cast<uint32_t>(ref.value->size());
        versionSettings_.appendSize(dst, previousValueSize);
        std::memcpy(dst, ref.value->data(), ref.value->size());
        dst += ref.value->size();
        previous = &ref;
    }
    uint8_t* countField = start;
    versionSettings_.appendSize(countField, pairCount);
    block.append(dst - start);
    const auto uncompressedLength = static_cast<uLong>(block.length());

    const uLong maxDeflated = deflateBound(&deflater_, uncompressedLength);
    out = mossbank::IOBuf::create(headroom + maxDeflated);
    // The window keeps the headroom, zeroed, in front of the block: the
    // frame header is written there.
    std::memset(out->writableData(), 0, headroom);
    out->append(headroom);
    deflater_.next_in = block.writableData();
    deflater_.avail_in = static_cast<uInt>(uncompressedLength);
    deflater_.next_out = out->writableTail();
    deflater_.avail_out = static_cast<uInt>(maxDeflated);
    int r = deflate(&deflater_, Z_SYNC_FLUSH);
    CHECK(r == Z_OK);
    CHECK(deflater_.avail_in == 0);
    const uLong compressedLength = maxDeflated - deflater_.avail_out;
    out->append(compressedLength);
    VLOG(4) << "header size orig=" << uncompressedLength << ", max deflated=" << maxDeflated
            << ", actual deflated=" << compressedLength;
    if (sizes) {
        sizes->compressed = static_cast<uint32_t>(compressedLength);
        sizes->uncompressed = static_cast<uint32_t>(uncompressedLength);
    }
}

} // namespace quintar
} // namespace halvora
