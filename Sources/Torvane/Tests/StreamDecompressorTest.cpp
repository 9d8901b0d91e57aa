// Streaming inflate of gzip and deflate bodies, split at every position,
// with trailing bytes and corrupt input.
#include <ti/quintar/lib/utils/ZlibStreamDecompressor.h>

#include <gtest/gtest.h>

#include <glog/logging.h>
#include <zlib.h>

#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <vector>

using halvora::quintar::CompressionType;
using halvora::quintar::ZlibStreamDecompressor;
using mossbank::IOBuf;

namespace {

std::string compress(const std::string& input, CompressionType type)
{
    z_stream stream {};
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, static_cast<int>(type), 8, Z_DEFAULT_STRATEGY),
        Z_OK);
    std::string out(deflateBound(&stream, input.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::unique_ptr<IOBuf> bufferWith(const std::string& bytes)
{
    auto buf = IOBuf::create(bytes.size() + 1);
    if (!bytes.empty())
        memcpy(buf->writableTail(), bytes.data(), bytes.size());
    buf->append(bytes.size());
    return buf;
}

std::string chainText(const IOBuf& head)
{
    std::string out;
    const IOBuf* current = &head;
    do {
        out.append(reinterpret_cast<const char*>(current->data()), current->length());
        current = current->next();
    } while (current != &head);
    return out;
}

// A body that compresses well in places and not at all in others.
std::string sampleBody()
{
    std::string body;
    std::mt19937 random(7);
    for (int i = 0; i < 40; ++i) {
        body += "line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog\n";
        for (int j = 0; j < 16; ++j)
            body.push_back(static_cast<char>(random()));
    }
    return body;
}

// Collects ERROR lines logged while it lives.
class ErrorLog : public google::LogSink {
public:
    ErrorLog() { google::AddLogSink(this); }
    ~ErrorLog() override { google::RemoveLogSink(this); }
    void send(google::LogSeverity severity, const char*, const char*, int, const struct ::tm*, const char* message,
        size_t length) override
    {
        if (severity != google::GLOG_ERROR)
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.emplace_back(message, length);
    }
    std::vector<std::string> lines()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

const CompressionType kTypes[] = {CompressionType::GZIP, CompressionType::DEFLATE};

const char* typeName(CompressionType type)
{
    return type == CompressionType::GZIP ? "gzip" : "deflate";
}

} // namespace

TEST(ZlibStreamDecompressor, WholeStreamInOnePiece)
{
    const std::string body = sampleBody();
    for (auto type : kTypes) {
        SCOPED_TRACE(typeName(type));
        ZlibStreamDecompressor decompressor(type);
        auto out = decompressor.decompress(*bufferWith(compress(body, type)));
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(chainText(*out), body);
        EXPECT_TRUE(decompressor.finished());
        EXPECT_FALSE(decompressor.hasError());
        // Output goes into 480-byte buffers, several for this body.
        EXPECT_GT(out->countChainElements(), 1u);
        EXPECT_LE(out->capacity(), 1024u);
    }
}

TEST(ZlibStreamDecompressor, TwoPiecesSplitAtEveryPosition)
{
    const std::string body = sampleBody();
    for (auto type : kTypes) {
        const std::string compressed = compress(body, type);
        for (size_t split = 0; split <= compressed.size(); ++split) {
            SCOPED_TRACE(std::string(typeName(type)) + " split at " + std::to_string(split));
            ZlibStreamDecompressor decompressor(type);
            auto first = decompressor.decompress(*bufferWith(compressed.substr(0, split)));
            ASSERT_NE(first, nullptr);
            auto second = decompressor.decompress(*bufferWith(compressed.substr(split)));
            ASSERT_NE(second, nullptr);
            ASSERT_EQ(chainText(*first) + chainText(*second), body);
            ASSERT_TRUE(decompressor.finished());
        }
    }
}

TEST(ZlibStreamDecompressor, ManySmallPiecesAndChainedInput)
{
    const std::string body = sampleBody();
    for (auto type : kTypes) {
        SCOPED_TRACE(typeName(type));
        const std::string compressed = compress(body, type);

        ZlibStreamDecompressor bytewise(type);
        std::string out;
        for (char byte : compressed) {
            auto piece = bytewise.decompress(*bufferWith(std::string(1, byte)));
            ASSERT_NE(piece, nullptr);
            out += chainText(*piece);
        }
        EXPECT_EQ(out, body);

        // One call with a chain of small buffers, empty ones among them.
        auto chain = bufferWith("");
        for (size_t i = 0; i < compressed.size(); i += 7) {
            chain->appendChain(bufferWith(compressed.substr(i, 7)));
            chain->appendChain(bufferWith(""));
        }
        ZlibStreamDecompressor chained(type);
        auto result = chained.decompress(*chain);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(chainText(*result), body);
    }
}

TEST(ZlibStreamDecompressor, EmptyAndTruncatedInput)
{
    const std::string body = sampleBody();
    ZlibStreamDecompressor decompressor(CompressionType::GZIP);
    auto empty = decompressor.decompress(*bufferWith(""));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->chainDataLength(), 0u);

    const std::string compressed = compress(body, CompressionType::GZIP);
    auto partial = decompressor.decompress(*bufferWith(compressed.substr(0, compressed.size() - 4)));
    ASSERT_NE(partial, nullptr);
    EXPECT_FALSE(decompressor.finished());
    EXPECT_FALSE(decompressor.hasError());
}

TEST(ZlibStreamDecompressor, BytesAfterTheEndOfTheStreamFail)
{
    const std::string body = "short body";
    const char* kMessage = "error uncompressing buffer: reached end of zlib data before the end of the buffer";
    for (auto type : kTypes) {
        SCOPED_TRACE(typeName(type));
        const std::string compressed = compress(body, type);
        {
            ErrorLog errors;
            ZlibStreamDecompressor samePiece(type);
            EXPECT_EQ(samePiece.decompress(*bufferWith(compressed + "extra")), nullptr);
            EXPECT_EQ(samePiece.status(), Z_STREAM_ERROR);
            EXPECT_EQ(errors.lines(), (std::vector<std::string> {kMessage}));
        }
        {
            ErrorLog errors;
            ZlibStreamDecompressor laterPiece(type);
            auto out = laterPiece.decompress(*bufferWith(compressed));
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(chainText(*out), body);
            EXPECT_NE(laterPiece.decompress(*bufferWith("")), nullptr);
            EXPECT_EQ(laterPiece.decompress(*bufferWith("x")), nullptr);
            EXPECT_TRUE(laterPiece.hasError());
            EXPECT_EQ(errors.lines(), (std::vector<std::string> {kMessage}));
        }
    }
}

TEST(ZlibStreamDecompressor, CorruptInputFailsWithTheZlibResult)
{
    ErrorLog errors;
    ZlibStreamDecompressor decompressor(CompressionType::GZIP);
    // A deflate stream where a gzip header is expected.
    EXPECT_EQ(decompressor.decompress(*bufferWith(compress("hello", CompressionType::DEFLATE))), nullptr);
    EXPECT_EQ(decompressor.status(), Z_DATA_ERROR);
    EXPECT_EQ(errors.lines(), (std::vector<std::string> {"error uncompressing buffer: r=-3"}));
}

TEST(ZlibStreamDecompressor, NoCorruptedByteGoesUnnoticed)
{
    const std::string body = sampleBody();
    const std::string compressed = compress(body, CompressionType::DEFLATE);
    google::LogSeverity saved = FLAGS_minloglevel;
    FLAGS_minloglevel = google::GLOG_FATAL; // thousands of expected ERROR lines
    for (size_t position = 0; position < compressed.size(); ++position) {
        SCOPED_TRACE(position);
        std::string corrupt = compressed;
        corrupt[position] = static_cast<char>(corrupt[position] ^ 0x5A);
        ZlibStreamDecompressor decompressor(CompressionType::DEFLATE);
        auto out = decompressor.decompress(*bufferWith(corrupt));
        bool accepted = out && decompressor.finished() && chainText(*out) == body;
        ASSERT_FALSE(accepted);
        ASSERT_TRUE(out == nullptr || !decompressor.finished());
    }
    FLAGS_minloglevel = saved;
}

TEST(ZlibStreamDecompressor, TypeNoneReadsTheZlibFormatAndReleasesItsState)
{
    ZlibStreamDecompressor decompressor(CompressionType::NONE);
    auto out = decompressor.decompress(*bufferWith(compress("plain", CompressionType::DEFLATE)));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(chainText(*out), "plain");
    // The leak checker verifies the inflate state is released.
}
