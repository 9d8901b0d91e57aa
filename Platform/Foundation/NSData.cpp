// NSData.cpp
#include <Foundation/NSData.h>

#include "ServicesInternal.h"

#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSException.h>
#include <Foundation/NSNumber.h>

#include <algorithm>
#include <cassert>
#include <optional>
#include <string>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

OBJC_REGISTER_CLASS(NSData)
OBJC_REGISTER_CLASS(NSMutableData)

namespace {

void checkRange(const NSData* data, const char* method, NSRange range)
{
    if (range.location > data->length() || range.length > data->length() - range.location)
        NSException::raise(NSRangeException, "-[%s %s]: range {%lu, %lu} exceeds data length %lu",
            class_getName(data->getClass()), method, range.location, range.length, data->length());
}

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

std::string base64Encode(std::string_view bytes, NSDataBase64EncodingOptions options)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4 + 8);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t chunk = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            chunk |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            chunk |= static_cast<unsigned char>(bytes[i + 2]);
        out.push_back(kBase64Alphabet[(chunk >> 18) & 63]);
        out.push_back(kBase64Alphabet[(chunk >> 12) & 63]);
        out.push_back(i + 1 < bytes.size() ? kBase64Alphabet[(chunk >> 6) & 63] : '=');
        out.push_back(i + 2 < bytes.size() ? kBase64Alphabet[chunk & 63] : '=');
    }
    size_t lineLength = (options & NSDataBase64Encoding64CharacterLineLength) ? 64 : (options & NSDataBase64Encoding76CharacterLineLength) ? 76 : 0;
    if (!lineLength || out.size() <= lineLength)
        return out;
    // Without an explicit line ending the platform ends lines with CR LF.
    std::string ending;
    if (options & NSDataBase64EncodingEndLineWithCarriageReturn)
        ending += '\r';
    if (options & NSDataBase64EncodingEndLineWithLineFeed)
        ending += '\n';
    if (ending.empty())
        ending = "\r\n";
    std::string wrapped;
    wrapped.reserve(out.size() + out.size() / lineLength * ending.size());
    for (size_t i = 0; i < out.size(); i += lineLength) {
        if (i)
            wrapped += ending;
        wrapped.append(out, i, lineLength);
    }
    return wrapped;
}

// Padding is required; unknown characters are an error unless ignored.
std::optional<std::vector<uint8_t>> base64Decode(std::string_view text, NSDataBase64DecodingOptions options)
{
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    uint32_t chunk = 0;
    size_t count = 0; // significant characters, padding included
    size_t padding = 0;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (c == '=') {
            ++padding;
            ++count;
            continue;
        }
        int value = base64Value(c);
        if (value < 0) {
            if (options & NSDataBase64DecodingIgnoreUnknownCharacters)
                continue;
            return std::nullopt;
        }
        if (padding)
            return std::nullopt; // data after padding
        chunk = chunk << 6 | static_cast<uint32_t>(value);
        ++count;
        if (count % 4 == 0) {
            out.push_back(static_cast<uint8_t>(chunk >> 16));
            out.push_back(static_cast<uint8_t>(chunk >> 8));
            out.push_back(static_cast<uint8_t>(chunk));
            chunk = 0;
        }
    }
    if (count % 4 || padding > 2)
        return std::nullopt;
    if (padding) {
        size_t remaining = 4 - padding; // characters of the last quantum
        if (remaining < 2)
            return std::nullopt;
        chunk <<= 6 * padding;
        out.push_back(static_cast<uint8_t>(chunk >> 16));
        if (remaining == 3)
            out.push_back(static_cast<uint8_t>(chunk >> 8));
    }
    return out;
}

Ref<NSError> fileError(NSInteger code, const NSString* path, int posixError)
{
    return services::fileError(code, path ? path->utf8() : std::string(), posixError);
}


}

// MARK: - NSData

NSData::NSData(const void* bytes, NSUInteger length)
{
    if (length) {
        assert(bytes && "bytes may be null only when the length is 0");
        m_bytes.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length);
    }
}

Ref<NSData> NSData::dataWithData(const NSData* data)
{
    if (!data)
        return make<NSData>();
    return make<NSData>(data->m_bytes);
}

Ref<NSData> NSData::dataWithBase64EncodedString(const NSString* base64, NSDataBase64DecodingOptions options)
{
    if (!base64)
        NSException::raise(NSInvalidArgumentException, "-[NSData initWithBase64EncodedString:options:]: nil string argument");
    // Characters beyond ASCII are never Base64.
    std::string text;
    text.reserve(base64->length());
    for (char16_t c : base64->characters())
        text.push_back(c < 0x80 ? static_cast<char>(c) : '\x80');
    std::optional<std::vector<uint8_t>> bytes = base64Decode(text, options);
    if (!bytes)
        return nullptr;
    return make<NSData>(std::move(*bytes));
}

Ref<NSData> NSData::dataWithBase64EncodedData(const NSData* base64, NSDataBase64DecodingOptions options)
{
    if (!base64)
        NSException::raise(NSInvalidArgumentException, "-[NSData initWithBase64EncodedData:options:]: nil data argument");
    std::optional<std::vector<uint8_t>> bytes = base64Decode(base64->view(), options);
    if (!bytes)
        return nullptr;
    return make<NSData>(std::move(*bytes));
}

Ref<NSData> NSData::dataWithContentsOfFile(const NSString* path)
{
    return dataWithContentsOfFile(path, NSDataReadingOptions {}, nullptr);
}

Ref<NSData> NSData::dataWithContentsOfFile(const NSString* path, NSDataReadingOptions options, Ref<NSError>* error)
{
    if (error)
        *error = nullptr;
    if (!path) {
        if (error)
            *error = fileError(NSFileReadInvalidFileNameError, nullptr, EINVAL);
        return nullptr;
    }
    int fd = ::open(path->UTF8String(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int saved = errno;
        if (error)
            *error = fileError(services::readErrorCode(saved), path, saved);
        return nullptr;
    }
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        if (error)
            *error = fileError(NSFileReadUnknownError, path, EISDIR);
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    if (info.st_size > 0)
        bytes.reserve(static_cast<size_t>(info.st_size));
    uint8_t buffer[65536];
    while (true) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            int saved = errno;
            ::close(fd);
            if (error)
                *error = fileError(services::readErrorCode(saved), path, saved);
            return nullptr;
        }
        if (!count)
            break;
        bytes.insert(bytes.end(), buffer, buffer + count);
        if (bytes.size() > NSUIntegerMax) {
            ::close(fd);
            if (error)
                *error = fileError(NSFileReadTooLargeError, path, EFBIG);
            return nullptr;
        }
    }
    ::close(fd);
    return make<NSData>(std::move(bytes));
}

void NSData::getBytes(void* buffer, NSUInteger length) const
{
    std::memcpy(buffer, m_bytes.data(), std::min<size_t>(length, m_bytes.size()));
}

void NSData::getBytes(void* buffer, NSRange range) const
{
    checkRange(this, "getBytes:range:", range);
    std::memcpy(buffer, m_bytes.data() + range.location, range.length);
}

Ref<NSData> NSData::subdataWithRange(NSRange range) const
{
    checkRange(this, "subdataWithRange:", range);
    return make<NSData>(std::vector<uint8_t>(m_bytes.begin() + range.location, m_bytes.begin() + NSMaxRange(range)));
}

NSRange NSData::rangeOfData(const NSData* search, NSDataSearchOptions options, NSRange range) const
{
    if (!search)
        NSException::raise(NSInvalidArgumentException, "-[%s rangeOfData:options:range:]: nil data argument", class_getName(getClass()));
    checkRange(this, "rangeOfData:options:range:", range);
    const NSRange notFound { static_cast<NSUInteger>(NSNotFound), 0 };
    std::string_view haystack = view().substr(range.location, range.length);
    std::string_view needle = search->view();
    if (needle.empty() || needle.size() > haystack.size())
        return notFound;
    size_t found;
    if (options & NSDataSearchAnchored) {
        bool hit = (options & NSDataSearchBackwards) ? haystack.ends_with(needle) : haystack.starts_with(needle);
        found = !hit ? std::string_view::npos : (options & NSDataSearchBackwards) ? haystack.size() - needle.size() : 0;
    } else
        found = (options & NSDataSearchBackwards) ? haystack.rfind(needle) : haystack.find(needle);
    if (found == std::string_view::npos)
        return notFound;
    return NSMakeRange(range.location + static_cast<NSUInteger>(found), static_cast<NSUInteger>(needle.size()));
}

bool NSData::isEqualToData(const NSData* other) const
{
    return other && (other == this || other->m_bytes == m_bytes);
}

Ref<NSString> NSData::base64EncodedStringWithOptions(NSDataBase64EncodingOptions options) const
{
    return NSString::stringWithUTF8String(base64Encode(view(), options));
}

Ref<NSData> NSData::base64EncodedDataWithOptions(NSDataBase64EncodingOptions options) const
{
    std::string text = base64Encode(view(), options);
    return make<NSData>(text.data(), static_cast<NSUInteger>(text.size()));
}

bool NSData::writeToFile(const NSString* path, bool atomically) const
{
    return writeToFile(path, atomically ? NSDataWritingAtomic : NSDataWritingOptions {}, nullptr);
}

bool NSData::writeToFile(const NSString* path, NSDataWritingOptions options, Ref<NSError>* error) const
{
    if (error)
        *error = nullptr;
    auto fail = [&](int posixError) {
        if (error)
            *error = fileError(services::writeErrorCode(posixError), path, posixError);
        return false;
    };
    if (!path || !path->length())
        return fail(ENOENT);
    std::string target = path->UTF8String();
    if (options & NSDataWritingWithoutOverwriting) {
        int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return fail(errno);
        bool written = services::writeAll(fd, m_bytes.data(), m_bytes.size());
        int saved = errno;
        ::close(fd);
        return written ? true : fail(saved);
    }
    if (!(options & NSDataWritingAtomic)) {
        int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return fail(errno);
        bool written = services::writeAll(fd, m_bytes.data(), m_bytes.size());
        int saved = errno;
        ::close(fd);
        return written ? true : fail(saved);
    }
    if (!services::writeFileAtomically(target, view()))
        return fail(errno);
    return true;
}

bool NSData::isEqual(const NSObject* other) const
{
    if (other == this)
        return true;
    auto* data = dyn_cast<NSData>(other);
    return data && isEqualToData(data);
}

NSUInteger NSData::hash() const
{
    // The length and the first 80 bytes, as the platform hashes data.
    uint32_t hash = 2166136261u ^ static_cast<uint32_t>(m_bytes.size());
    size_t count = std::min<size_t>(m_bytes.size(), 80);
    for (size_t i = 0; i < count; ++i)
        hash = (hash ^ m_bytes[i]) * 16777619u;
    return hash;
}

Ref<NSString> NSData::description() const
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 + m_bytes.size() * 2 + m_bytes.size() / 4);
    text.push_back('<');
    for (size_t i = 0; i < m_bytes.size(); ++i) {
        if (i && i % 4 == 0)
            text.push_back(' ');
        text.push_back(kHex[m_bytes[i] >> 4]);
        text.push_back(kHex[m_bytes[i] & 0xf]);
    }
    text.push_back('>');
    return NSString::stringWithUTF8String(text);
}

Ref<NSObject> NSData::copyWithZone() const
{
    if (getClass() == classObject())
        return Ref<NSObject>(const_cast<NSData*>(this));
    return make<NSData>(m_bytes);
}

Ref<NSObject> NSData::mutableCopyWithZone() const
{
    return make<NSMutableData>(m_bytes);
}

Ref<NSData> NSData::copy() const
{
    return cast<NSData>(copyWithZone());
}

Ref<NSMutableData> NSData::mutableCopy() const
{
    return make<NSMutableData>(m_bytes);
}

// MARK: - NSMutableData

Ref<NSMutableData> NSMutableData::dataWithCapacity(NSUInteger capacity)
{
    Ref<NSMutableData> data = make<NSMutableData>();
    data->m_bytes.reserve(capacity);
    return data;
}

Ref<NSMutableData> NSMutableData::dataWithLength(NSUInteger length)
{
    return make<NSMutableData>(std::vector<uint8_t>(length, 0));
}

Ref<NSMutableData> NSMutableData::dataWithData(const NSData* data)
{
    if (!data)
        return make<NSMutableData>();
    return make<NSMutableData>(data->bytes(), data->length());
}

void NSMutableData::appendBytes(const void* bytes, NSUInteger length)
{
    if (!length)
        return;
    if (!bytes)
        NSException::raise(NSInvalidArgumentException, "-[NSMutableData appendBytes:length:]: null bytes");
    auto* begin = static_cast<const uint8_t*>(bytes);
    // The bytes may point into this data, which insert handles by copying first.
    std::vector<uint8_t> copy(begin, begin + length);
    m_bytes.insert(m_bytes.end(), copy.begin(), copy.end());
}

void NSMutableData::appendData(const NSData* data)
{
    if (!data)
        return;
    std::vector<uint8_t> copy(static_cast<const uint8_t*>(data->bytes()), static_cast<const uint8_t*>(data->bytes()) + data->length());
    m_bytes.insert(m_bytes.end(), copy.begin(), copy.end());
}

void NSMutableData::setLength(NSUInteger length)
{
    m_bytes.resize(length, 0);
}

void NSMutableData::increaseLengthBy(NSUInteger extraLength)
{
    if (extraLength > NSUIntegerMax - length())
        NSException::raise(NSMallocException, "-[NSMutableData increaseLengthBy:]: length overflow");
    m_bytes.resize(m_bytes.size() + extraLength, 0);
}

void NSMutableData::replaceBytesInRange(NSRange range, const void* bytes)
{
    replaceBytesInRange(range, bytes, range.length);
}

void NSMutableData::replaceBytesInRange(NSRange range, const void* bytes, NSUInteger length)
{
    // A range past the end grows the data; only its location must be inside.
    if (range.location > this->length())
        checkRange(this, "replaceBytesInRange:withBytes:length:", range);
    NSUInteger end = std::min<NSUInteger>(NSMaxRange(range), this->length());
    if (length && !bytes)
        NSException::raise(NSInvalidArgumentException, "-[NSMutableData replaceBytesInRange:withBytes:length:]: null bytes");
    auto* begin = static_cast<const uint8_t*>(bytes);
    std::vector<uint8_t> replacement(begin, begin + length);
    m_bytes.erase(m_bytes.begin() + range.location, m_bytes.begin() + end);
    m_bytes.insert(m_bytes.begin() + range.location, replacement.begin(), replacement.end());
}

void NSMutableData::resetBytesInRange(NSRange range)
{
    checkRange(this, "resetBytesInRange:", range);
    std::fill_n(m_bytes.begin() + range.location, range.length, 0);
}

void NSMutableData::setData(const NSData* data)
{
    if (data == this)
        return;
    if (!data) {
        m_bytes.clear();
        return;
    }
    m_bytes.assign(static_cast<const uint8_t*>(data->bytes()), static_cast<const uint8_t*>(data->bytes()) + data->length());
}

Ref<NSObject> NSMutableData::copyWithZone() const
{
    return make<NSData>(m_bytes);
}

// MARK: - NSCoding

void NSData::encodeWithCoder(NSCoder* coder) const
{
    coder->encodeBytes(static_cast<const uint8_t*>(bytes()), length(), NSSTR("NS.data"));
}

static Ref<NSObject> dataWithCoder(NSCoder* coder)
{
    NSUInteger length = 0;
    const uint8_t* bytes = coder->decodeBytesForKey(NSSTR("NS.data"), &length);
    return NSData::dataWithBytes(bytes, length);
}
OBJC_REGISTER_CODING_WITH(NSData, &dataWithCoder)

static Ref<NSObject> mutableDataWithCoder(NSCoder* coder)
{
    NSUInteger length = 0;
    const uint8_t* bytes = coder->decodeBytesForKey(NSSTR("NS.data"), &length);
    return NSMutableData::dataWithBytes(bytes, length);
}
OBJC_REGISTER_CODING_WITH(NSMutableData, &mutableDataWithCoder)
