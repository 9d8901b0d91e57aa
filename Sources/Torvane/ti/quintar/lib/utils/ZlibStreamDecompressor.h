// ZlibStreamDecompressor.h: streaming inflate of "deflate" (zlib-wrapped)
// and "gzip" bodies, one buffer chain at a time.
//
// Pieces of one stream go in order to one decompressor; a new body takes a
// new decompressor. Input after the end of the compressed stream is an
// error. Belongs to the one transaction that feeds it.
#pragma once

#include <mossbank/io/IOBuf.h>

#include <memory>

struct z_stream_s;

namespace halvora::quintar {

/// zlib window-bits values that select the stream format.
enum class CompressionType : int {
    NONE = 0,
    DEFLATE = 15,
    GZIP = 31,
};

class ZlibStreamDecompressor {
public:
    explicit ZlibStreamDecompressor(CompressionType type);
    ~ZlibStreamDecompressor();

    ZlibStreamDecompressor(const ZlibStreamDecompressor&) = delete;
    ZlibStreamDecompressor& operator=(const ZlibStreamDecompressor&) = delete;

    /// Inflates the next piece of the stream. Returns the inflated bytes
    /// (possibly an empty buffer), or null on corrupt input or input after
    /// the end of the stream; the failure is logged and kept in status().
    std::unique_ptr<mossbank::IOBuf> decompress(const mossbank::IOBuf& in);

    /// The result of the last zlib call (Z_OK, Z_STREAM_END, an error).
    int status() const { return status_; }
    /// The compressed stream has ended.
    bool finished() const;
    /// The last call failed.
    bool hasError() const;

private:
    CompressionType type_;
    std::unique_ptr<z_stream_s> zstream_;
    int status_ {0};
    bool initialized_ {false};
};

} // namespace halvora::quintar
