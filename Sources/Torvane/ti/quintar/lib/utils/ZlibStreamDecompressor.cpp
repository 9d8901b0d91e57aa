// ZlibStreamDecompressor.cpp
#include <ti/quintar/lib/utils/ZlibStreamDecompressor.h>

#include <glog/logging.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>

namespace halvora::quintar {

using mossbank::IOBuf;

namespace {

constexpr uint64_t kOutputBufferSize = 480;
constexpr uint64_t kMinOutputRoom = 64;

} // namespace

ZlibStreamDecompressor::ZlibStreamDecompressor(CompressionType type)
    : type_(type)
    , zstream_(std::make_unique<z_stream>())
{
    zstream_->zalloc = Z_NULL;
    zstream_->zfree = Z_NULL;
    zstream_->opaque = Z_NULL;
    zstream_->next_in = Z_NULL;
    zstream_->avail_in = 0;
    status_ = inflateInit2(zstream_.get(), static_cast<int>(type_));
    initialized_ = status_ == Z_OK;
}

ZlibStreamDecompressor::~ZlibStreamDecompressor()
{
    // Also for NONE: inflateInit2 allocated state for it too.
    if (initialized_)
        status_ = inflateEnd(zstream_.get());
}

bool ZlibStreamDecompressor::finished() const
{
    return status_ == Z_STREAM_END;
}

bool ZlibStreamDecompressor::hasError() const
{
    return status_ != Z_OK && status_ != Z_STREAM_END;
}

std::unique_ptr<IOBuf> ZlibStreamDecompressor::decompress(const IOBuf& in)
{
    auto out = IOBuf::create(kOutputBufferSize);
    const IOBuf* current = &in;
    do {
        const uint8_t* data = current->data();
        uint64_t remaining = current->length();
        while (remaining > 0) {
            if (status_ == Z_STREAM_END) {
                status_ = Z_STREAM_ERROR;
                LOG(ERROR) << "error uncompressing buffer: reached end of zlib data before the end of the buffer";
                return nullptr;
            }
            IOBuf* last = out->prev();
            if (last->tailroom() < kMinOutputRoom) {
                out->appendChain(IOBuf::create(kOutputBufferSize));
                last = out->prev();
            }
            // zlib counts in 32 bits; feed at most that much per call.
            auto inputChunk = static_cast<uInt>(std::min<uint64_t>(remaining, UINT32_MAX));
            zstream_->next_in = const_cast<Bytef*>(data);
            zstream_->avail_in = inputChunk;
            zstream_->next_out = last->writableTail();
            zstream_->avail_out = static_cast<uInt>(last->tailroom());
            status_ = inflate(zstream_.get(), Z_PARTIAL_FLUSH);
            if (status_ != Z_OK && status_ != Z_STREAM_END) {
                LOG(ERROR) << "error uncompressing buffer: r=" << status_;
                return nullptr;
            }
            last->append(last->tailroom() - zstream_->avail_out);
            uint64_t consumed = inputChunk - zstream_->avail_in;
            data += consumed;
            remaining -= consumed;
        }
        current = current->next();
    } while (current != &in);
    return out;
}

} // namespace halvora::quintar
