#include <HVBase/NSData+HVBase.h>

#include <Foundation/NSString.h>

#include <zlib.h>

#include <cstring>
#include <vector>

namespace hv {

void appendStringAsUTF8Data(NSMutableData* data, NSString* string)
{
    if (!data || !string)
        return;
    std::string utf8 = string->utf8();
    data->appendBytes(utf8.data(), static_cast<NSUInteger>(utf8.size()));
}

static Bytef* inputBytes(NSData* data)
{
    return const_cast<Bytef*>(static_cast<const Bytef*>(data->bytes()));
}

Ref<NSData> newDataByCompressingWithGZIP(NSData* data)
{
    if (!data)
        return nullptr;
    z_stream stream {};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return nullptr;
    std::vector<uint8_t> output(deflateBound(&stream, data->length()));
    stream.next_in = inputBytes(data);
    stream.avail_in = data->length();
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    int status = deflate(&stream, Z_FINISH);
    uLong produced = stream.total_out;
    if (deflateEnd(&stream) != Z_OK || status != Z_STREAM_END)
        return nullptr;
    output.resize(produced);
    return make<NSData>(std::move(output));
}

Ref<NSData> newDataByDecompressingWithGZIP(NSData* data)
{
    if (!data)
        return nullptr;
    NSUInteger length = data->length();
    if (!length)
        return data;
    NSUInteger half = length / 2;
    std::vector<uint8_t> output(length + half);
    z_stream stream {};
    stream.next_in = inputBytes(data);
    stream.avail_in = length;
    // 32 + 15: a zlib or a gzip header, detected from the data.
    if (inflateInit2(&stream, 47) != Z_OK)
        return nullptr;
    while (true) {
        if (stream.total_out >= output.size())
            output.resize(output.size() + std::max<NSUInteger>(half, 1));
        stream.next_out = output.data() + stream.total_out;
        stream.avail_out = static_cast<uInt>(output.size() - stream.total_out);
        int status = inflate(&stream, Z_SYNC_FLUSH);
        if (status == Z_STREAM_END)
            break;
        if (status != Z_OK) {
            inflateEnd(&stream);
            return nullptr;
        }
    }
    uLong produced = stream.total_out;
    if (inflateEnd(&stream) != Z_OK)
        return nullptr;
    output.resize(produced);
    return make<NSData>(std::move(output));
}

Ref<NSData> newDataByCompressingWithZlib(NSData* data)
{
    if (!data)
        return nullptr;
    z_stream stream {};
    if (deflateInit(&stream, 9) != Z_OK)
        return nullptr;
    std::vector<uint8_t> output(deflateBound(&stream, data->length()));
    stream.next_in = inputBytes(data);
    stream.avail_in = data->length();
    Ref<NSData> result;
    while (true) {
        stream.next_out = output.data() + stream.total_out;
        stream.avail_out = static_cast<uInt>(output.size() - stream.total_out);
        int status = deflate(&stream, Z_FINISH);
        if (status == Z_STREAM_END) {
            output.resize(stream.total_out);
            result = make<NSData>(std::move(output));
            break;
        }
        if (status != Z_OK || stream.avail_out)
            break;
        output.resize(output.size() * 2);
    }
    deflateEnd(&stream);
    return result;
}

Ref<NSData> newDataByDecompressingWithZlib(NSData* data)
{
    if (!data || !data->length())
        return nullptr;
    z_stream stream {};
    stream.next_in = inputBytes(data);
    stream.avail_in = data->length();
    if (inflateInit(&stream) != Z_OK)
        return nullptr;
    std::vector<uint8_t> output(2 * static_cast<size_t>(data->length()));
    Ref<NSData> result;
    while (true) {
        stream.next_out = output.data() + stream.total_out;
        stream.avail_out = static_cast<uInt>(output.size() - stream.total_out);
        int status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            output.resize(stream.total_out);
            result = make<NSData>(std::move(output));
            break;
        }
        // OK with room left means the input ended before the stream did.
        if (status != Z_OK || stream.avail_out)
            break;
        output.resize(output.size() * 2);
    }
    inflateEnd(&stream);
    return result;
}

Ref<NSString> hexStringValue(NSData* data)
{
    if (!data)
        return nullptr;
    static constexpr char kDigits[] = "0123456789abcdef";
    const auto* bytes = static_cast<const uint8_t*>(data->bytes());
    std::u16string hex;
    hex.reserve(2 * static_cast<size_t>(data->length()));
    for (NSUInteger i = 0; i < data->length(); ++i) {
        hex += static_cast<char16_t>(kDigits[bytes[i] >> 4]);
        hex += static_cast<char16_t>(kDigits[bytes[i] & 0xF]);
    }
    return make<NSString>(std::move(hex));
}

bool isBeginWithBytes(NSData* data, const void* bytes, NSUInteger length)
{
    if (!data || data->length() < length)
        return false;
    return length == 0 || std::memcmp(data->bytes(), bytes, length) == 0;
}

bool isEndWithBytes(NSData* data, const void* bytes, NSUInteger length)
{
    if (!data || data->length() < length)
        return false;
    return length == 0 || std::memcmp(static_cast<const uint8_t*>(data->bytes()) + (data->length() - length), bytes, length) == 0;
}

bool isJPEG(NSData* data)
{
    static constexpr uint8_t kStart[] = { 0xFF, 0xD8, 0xFF };
    static constexpr uint8_t kEnd[] = { 0xFF, 0xD9 };
    return isBeginWithBytes(data, kStart, sizeof kStart) && isEndWithBytes(data, kEnd, sizeof kEnd);
}

bool isPNG(NSData* data)
{
    static constexpr uint8_t kSignature[] = { 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A };
    return isBeginWithBytes(data, kSignature, sizeof kSignature);
}

} // namespace hv
