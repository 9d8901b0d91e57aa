// Cursor.h: reading and writing positions over IOBuf chains.
//
// `Cursor` reads a chain from its front without changing it; `RWCursor`
// overwrites bytes already in a chain; `Appender` writes into the tailroom
// of a chain's last buffer and, when allowed, grows the chain. Reads past
// the end throw std::out_of_range("underflow"), writes that do not fit
// std::out_of_range("overflow"). Integers are big-endian unless named LE.
// The chain must outlive the cursor and stay unchanged while it is used.
#pragma once

#include <mossbank/io/IOBuf.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace halvora {
namespace quintar {

namespace cursor_detail {

template <class T>
T fromBigEndian(const uint8_t* bytes)
{
    static_assert(std::is_unsigned_v<T>, "unsigned integers only");
    T value = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        value = static_cast<T>((value << 8) | bytes[i]);
    return value;
}

template <class T>
T fromLittleEndian(const uint8_t* bytes)
{
    static_assert(std::is_unsigned_v<T>, "unsigned integers only");
    T value = 0;
    for (size_t i = sizeof(T); i > 0; --i)
        value = static_cast<T>((value << 8) | bytes[i - 1]);
    return value;
}

template <class T>
void toBigEndian(T value, uint8_t* bytes)
{
    static_assert(std::is_unsigned_v<T>, "unsigned integers only");
    for (size_t i = sizeof(T); i > 0; --i) {
        bytes[i - 1] = static_cast<uint8_t>(value & 0xff);
        value = static_cast<T>(value >> 8);
    }
}

template <class T>
void toLittleEndian(T value, uint8_t* bytes)
{
    static_assert(std::is_unsigned_v<T>, "unsigned integers only");
    for (size_t i = 0; i < sizeof(T); ++i) {
        bytes[i] = static_cast<uint8_t>(value & 0xff);
        value = static_cast<T>(value >> 8);
    }
}

[[noreturn]] inline void throwUnderflow() { throw std::out_of_range("underflow"); }
[[noreturn]] inline void throwOverflow() { throw std::out_of_range("overflow"); }

} // namespace cursor_detail

/// A reading position in a chain.
class Cursor {
public:
    explicit Cursor(const mossbank::IOBuf* chain)
        : head_(chain)
        , buf_(chain)
    {
    }

    /// The contiguous bytes at the position (moving over empty buffers) and
    /// their count; a count of 0 means the end of the chain.
    std::pair<const uint8_t*, size_t> peek()
    {
        advanceOverEmpty();
        return { buf_->data() + offset_, static_cast<size_t>(buf_->length() - offset_) };
    }

    /// Bytes from the position to the end of the chain.
    size_t totalLength() const
    {
        size_t total = static_cast<size_t>(buf_->length() - offset_);
        for (const mossbank::IOBuf* b = buf_->next(); b != head_; b = b->next())
            total += static_cast<size_t>(b->length());
        return total;
    }

    bool isAtEnd() { return peek().second == 0; }

    /// Copies `length` bytes out and moves past them.
    void pull(void* out, size_t length)
    {
        if (tryPull(out, length) != length)
            cursor_detail::throwUnderflow();
    }

    /// Moves past `length` bytes.
    void skip(size_t length)
    {
        if (trySkip(length) != length)
            cursor_detail::throwUnderflow();
    }

    /// A new chain sharing the next `length` bytes (an empty buffer for 0),
    /// and moves past them.
    std::unique_ptr<mossbank::IOBuf> clone(size_t length)
    {
        if (totalLength() < length)
            cursor_detail::throwUnderflow();
        std::unique_ptr<mossbank::IOBuf> result;
        while (length > 0) {
            auto [data, available] = peek();
            size_t n = std::min(available, length);
            auto piece = buf_->cloneOne();
            piece->trimStart(offset_);
            piece->trimEnd(piece->length() - n);
            if (result)
                result->appendChain(std::move(piece));
            else
                result = std::move(piece);
            offset_ += n;
            length -= n;
        }
        if (!result)
            result = mossbank::IOBuf::create(0);
        return result;
    }

    template <class T>
    T read()
    {
        uint8_t bytes[sizeof(T)];
        pull(bytes, sizeof(T));
        return cursor_detail::fromBigEndian<T>(bytes);
    }
    template <class T>
    T readBE() { return read<T>(); }
    template <class T>
    T readLE()
    {
        uint8_t bytes[sizeof(T)];
        pull(bytes, sizeof(T));
        return cursor_detail::fromLittleEndian<T>(bytes);
    }

private:
    void advanceOverEmpty()
    {
        while (offset_ == buf_->length() && buf_->next() != head_) {
            buf_ = buf_->next();
            offset_ = 0;
        }
    }

    size_t tryPull(void* out, size_t length)
    {
        auto* dest = static_cast<uint8_t*>(out);
        size_t done = 0;
        while (done < length) {
            auto [data, available] = peek();
            if (available == 0)
                break;
            size_t n = std::min(available, length - done);
            std::memcpy(dest + done, data, n);
            offset_ += n;
            done += n;
        }
        return done;
    }

    size_t trySkip(size_t length)
    {
        if (totalLength() < length)
            return 0;
        size_t done = 0;
        while (done < length) {
            auto [data, available] = peek();
            size_t n = std::min(available, length - done);
            offset_ += n;
            done += n;
        }
        return done;
    }

    const mossbank::IOBuf* head_;
    const mossbank::IOBuf* buf_;
    uint64_t offset_ = 0;
};

/// A writing position over bytes already in a chain.
class RWCursor {
public:
    explicit RWCursor(mossbank::IOBuf* chain)
        : head_(chain)
        , buf_(chain)
    {
    }

    void push(const void* bytes, size_t length)
    {
        const auto* src = static_cast<const uint8_t*>(bytes);
        while (length > 0) {
            while (offset_ == buf_->length()) {
                if (buf_->next() == head_)
                    cursor_detail::throwOverflow();
                buf_ = buf_->next();
                offset_ = 0;
            }
            size_t n = std::min(static_cast<size_t>(buf_->length() - offset_), length);
            std::memcpy(buf_->writableData() + offset_, src, n);
            offset_ += n;
            src += n;
            length -= n;
        }
    }

    template <class T>
    void write(T value)
    {
        uint8_t bytes[sizeof(T)];
        cursor_detail::toBigEndian(value, bytes);
        push(bytes, sizeof(T));
    }
    template <class T>
    void writeBE(T value) { write(value); }
    template <class T>
    void writeLE(T value)
    {
        uint8_t bytes[sizeof(T)];
        cursor_detail::toLittleEndian(value, bytes);
        push(bytes, sizeof(T));
    }

private:
    mossbank::IOBuf* head_;
    mossbank::IOBuf* buf_;
    uint64_t offset_ = 0;
};

/// Appends bytes at the end of a chain: into the last buffer's tailroom,
/// then, when `growth` is not 0, into new buffers of at least `growth` bytes
/// linked at the end.
class Appender {
public:
    Appender(mossbank::IOBuf* chain, uint64_t growth)
        : head_(chain)
        , growth_(growth)
    {
    }

    void push(const void* bytes, size_t length)
    {
        const auto* src = static_cast<const uint8_t*>(bytes);
        mossbank::IOBuf* last = head_->prev();
        if (last->tailroom() < length && growth_ == 0)
            cursor_detail::throwOverflow();
        while (length > 0) {
            last = head_->prev();
            if (last->tailroom() == 0) {
                head_->appendChain(mossbank::IOBuf::create(std::max<uint64_t>(growth_, length)));
                last = head_->prev();
            }
            size_t n = std::min(static_cast<size_t>(last->tailroom()), length);
            std::memcpy(last->writableTail(), src, n);
            last->append(n);
            src += n;
            length -= n;
        }
    }

    template <class T>
    void write(T value)
    {
        uint8_t bytes[sizeof(T)];
        cursor_detail::toBigEndian(value, bytes);
        push(bytes, sizeof(T));
    }
    template <class T>
    void writeBE(T value) { write(value); }
    template <class T>
    void writeLE(T value)
    {
        uint8_t bytes[sizeof(T)];
        cursor_detail::toLittleEndian(value, bytes);
        push(bytes, sizeof(T));
    }

private:
    mossbank::IOBuf* head_;
    uint64_t growth_;
};

} // namespace quintar
} // namespace halvora
