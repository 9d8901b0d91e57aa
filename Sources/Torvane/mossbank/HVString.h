// HVString.h: the library's byte string, with small, medium and large forms.
//
// The object is three words: data pointer, size, and capacity with the form
// in its top two bits. Short strings (up to 11 characters) live inside the
// object; medium ones (up to 254) in a heap block owned by this string
// alone; long ones in a reference-counted block shared by copies and copied
// only when one of them writes (copy on write).
//
// Small and medium strings write their terminator only when the text is
// handed out as a C string; large strings keep it written, so sharers never
// write into a shared block.
//
// A string is used by one thread at a time; large blocks may be shared
// across threads (the count is atomic).
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace mossbank {

template <class Char>
class basic_hvstring {
    static_assert(sizeof(Char) == 1, "basic_hvstring holds 8-bit characters");
    static_assert(std::endian::native == std::endian::little, "the form bits live in the object's last byte");

public:
    using value_type = Char;
    using size_type = size_t;
    using iterator = Char*;
    using const_iterator = const Char*;
    static constexpr size_type npos = static_cast<size_type>(-1);

    enum class Category { Small, Medium, Large };

    static constexpr size_type kMaxSmallSize = 11;
    static constexpr size_type kMaxMediumSize = 254;

    basic_hvstring() noexcept { setSmallSize(0); }

    basic_hvstring(const Char* chars, size_type length) { initFrom(chars, length); }

    /// Throws std::logic_error for a null pointer.
    basic_hvstring(const Char* cString)
    {
        if (cString == nullptr)
            throw std::logic_error("basic_hvstring: null pointer initializer not valid");
        initFrom(cString, std::char_traits<Char>::length(cString));
    }

    /// Up to `count` characters of `other` from `position`; throws
    /// std::out_of_range when `position` is beyond its end.
    basic_hvstring(const basic_hvstring& other, size_type position, size_type count = npos)
    {
        if (position > other.size())
            throw std::out_of_range("");
        initFrom(other.rawData() + position, std::min(count, other.size() - position));
    }

    basic_hvstring(const basic_hvstring& other)
    {
        switch (other.category()) {
        case Category::Small:
            memcpy(bytes_, other.bytes_, sizeof(bytes_));
            return;
        case Category::Medium:
            initMedium(other.ml_.data, other.ml_.size);
            return;
        case Category::Large:
            ml_ = other.ml_;
            RefCounted::fromData(ml_.data)->refCount.fetch_add(1, std::memory_order_acq_rel);
            return;
        }
    }

    basic_hvstring(basic_hvstring&& other) noexcept
    {
        memcpy(bytes_, other.bytes_, sizeof(bytes_));
        other.setSmallSize(0);
    }

    ~basic_hvstring() { release(); }

    basic_hvstring& operator=(const basic_hvstring& other)
    {
        if (&other == this)
            return *this;
        if (capacity() < other.size() || isSharedLarge()) {
            basic_hvstring copy(other);
            swap(copy);
            return *this;
        }
        Char* target = mutableData();
        memmove(target, other.rawData(), other.size());
        setSize(other.size());
        return *this;
    }

    basic_hvstring& operator=(basic_hvstring&& other) noexcept
    {
        if (&other == this)
            return *this;
        release();
        memcpy(bytes_, other.bytes_, sizeof(bytes_));
        other.setSmallSize(0);
        return *this;
    }

    basic_hvstring& operator=(const Char* cString) { return assign(cString, std::char_traits<Char>::length(cString)); }

    /// Replaces the text with `length` characters at `chars` (which may lie
    /// inside this string).
    basic_hvstring& assign(const Char* chars, size_type length)
    {
        size_type current = size();
        if (length <= current) {
            if (length != 0)
                memmove(mutableData(), chars, length);
            shrink(current - length);
            return *this;
        }
        if (current != 0)
            memmove(mutableData(), chars, current);
        return append(chars + current, length - current);
    }

    // Size and form.
    size_type size() const { return category() == Category::Small ? smallSize() : ml_.size; }
    size_type length() const { return size(); }
    bool empty() const { return size() == 0; }
    size_type capacity() const
    {
        return category() == Category::Small ? kMaxSmallSize : (ml_.capacityAndCategory & kCapacityMask);
    }
    Category category() const
    {
        switch (bytes_[kLastByte] & kCategoryByteMask) {
        case kMediumByte:
            return Category::Medium;
        case kLargeByte:
            return Category::Large;
        default:
            return Category::Small;
        }
    }
    /// True when a large block is shared with other strings.
    bool isShared() const
    {
        return category() == Category::Large
            && RefCounted::fromData(ml_.data)->refCount.load(std::memory_order_acquire) > 1;
    }

    // Access.
    const Char* c_str() const
    {
        writeTerminator();
        return rawData();
    }
    const Char* data() const { return c_str(); }
    /// Writable characters; unshares a shared large block first.
    Char* mutableData()
    {
        if (isSharedLarge())
            unshare();
        return rawMutableData();
    }
    const Char& operator[](size_type index) const
    {
        if (index == size())
            writeTerminator();
        return rawData()[index];
    }
    Char& operator[](size_type index)
    {
        if (index == size())
            writeTerminator();
        return mutableData()[index];
    }
    const_iterator begin() const { return rawData(); }
    const_iterator end() const { return rawData() + size(); }
    iterator begin() { return mutableData(); }
    iterator end() { return mutableData() + size(); }
    operator std::basic_string_view<Char>() const { return {rawData(), size()}; }

    // Growth.
    void reserve(size_type minCapacity)
    {
        switch (category()) {
        case Category::Small:
            reserveSmall(minCapacity);
            return;
        case Category::Medium:
            reserveMedium(minCapacity);
            return;
        case Category::Large:
            reserveLarge(minCapacity);
            return;
        }
    }

    /// Makes room for `count` more characters and returns where they go;
    /// the size grows by `count`.
    Char* growUninitialized(size_type count)
    {
        size_type oldSize = size();
        if (count == 0)
            return rawMutableData() + oldSize;
        size_type newSize = oldSize + count;
        if (category() == Category::Small && newSize <= kMaxSmallSize) {
            setSmallSize(newSize);
            return small_ + oldSize;
        }
        size_type room = isSharedLarge() ? oldSize : capacity();
        if (room < newSize)
            reserve(newSize);
        setSize(newSize);
        return rawMutableData() + oldSize;
    }

    void push_back(Char c)
    {
        size_type oldSize = size();
        if (category() == Category::Small) {
            if (oldSize < kMaxSmallSize) {
                small_[oldSize] = c;
                setSmallSize(oldSize + 1);
                return;
            }
            reserve(kMaxSmallSize * 2);
        } else if (oldSize == capacity() || isSharedLarge()) {
            reserve(oldSize * 3 / 2 + 1);
        }
        rawMutableData()[oldSize] = c;
        setSize(oldSize + 1);
    }

    basic_hvstring& append(const Char* chars, size_type count)
    {
        if (count == 0)
            return *this;
        const Char* own = rawData();
        size_type oldSize = size();
        if (std::less_equal<const Char*>()(own, chars) && std::less<const Char*>()(chars, own + oldSize)) {
            // Appending part of ourselves: make room first, then find the
            // source again in the (possibly new) block.
            size_type offset = static_cast<size_type>(chars - own);
            reserve(oldSize + count);
            chars = rawData() + offset;
        }
        push_back(chars[0]);
        if (count > 1) {
            Char* target = growUninitialized(count - 1);
            memcpy(target, chars + 1, count - 1);
        }
        return *this;
    }
    basic_hvstring& append(const basic_hvstring& other) { return append(other.rawData(), other.size()); }
    /// Appends a C string; nothing for a null pointer.
    basic_hvstring& appendCString(const Char* cString)
    {
        if (cString == nullptr)
            return *this;
        return append(cString, std::char_traits<Char>::length(cString));
    }
    basic_hvstring& operator+=(const basic_hvstring& other) { return append(other); }
    basic_hvstring& operator+=(const Char* cString) { return appendCString(cString); }
    basic_hvstring& operator+=(Char c)
    {
        push_back(c);
        return *this;
    }

    /// Removes `count` characters from the end.
    void shrink(size_type count)
    {
        size_type oldSize = size();
        switch (category()) {
        case Category::Small:
            setSmallSize(oldSize - count);
            return;
        case Category::Medium:
            ml_.size = static_cast<uint32_t>(oldSize - count);
            return;
        case Category::Large:
            if (!isSharedLarge()) {
                setSize(oldSize - count);
                return;
            }
            if (count != 0) {
                // The shared block stays with its other owners.
                basic_hvstring shorter(rawData(), oldSize - count);
                swap(shorter);
            }
            return;
        }
    }

    void resize(size_type newSize, Char fill = Char())
    {
        size_type oldSize = size();
        if (newSize <= oldSize) {
            shrink(oldSize - newSize);
            return;
        }
        Char* target = growUninitialized(newSize - oldSize);
        memset(target, static_cast<unsigned char>(fill), newSize - oldSize);
    }

    void clear() { resize(0); }

    void swap(basic_hvstring& other) noexcept
    {
        unsigned char temp[sizeof(bytes_)];
        memcpy(temp, bytes_, sizeof(bytes_));
        memcpy(bytes_, other.bytes_, sizeof(bytes_));
        memcpy(other.bytes_, temp, sizeof(bytes_));
    }

    // Comparison and hashing.
    /// Compares up to `count` characters from `position` with `chars`;
    /// throws std::out_of_range when `position` is beyond the end.
    int compare(size_type position, size_type count, const Char* chars, size_type charsLength) const
    {
        if (position > size())
            throw std::out_of_range("");
        size_type available = std::min(count, size() - position);
        int result = std::char_traits<Char>::compare(rawData() + position, chars, std::min(available, charsLength));
        if (result != 0)
            return result;
        if (available > charsLength)
            return 1;
        return available < charsLength ? -1 : 0;
    }
    int compare(const basic_hvstring& other) const { return compare(0, size(), other.rawData(), other.size()); }
    int compare(const Char* cString) const
    {
        return compare(0, size(), cString, std::char_traits<Char>::length(cString));
    }

    /// 32-bit FNV-1 over the characters taken as signed bytes.
    uint32_t hash() const
    {
        uint32_t h = 0x811C9DC5u;
        const Char* chars = rawData();
        for (size_type i = 0; i < size(); ++i) {
            h *= 16777619u;
            h ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(chars[i])));
        }
        return h;
    }

private:
    struct MediumLarge {
        Char* data;
        uint32_t size;
        uint32_t capacityAndCategory;
    };

    // Large blocks: the count, padding to 8 bytes, then the characters and
    // room for the terminator.
    struct RefCounted {
        std::atomic<uint32_t> refCount;
        uint32_t padding;

        static constexpr size_t kDataOffset = 8;

        static RefCounted* fromData(Char* data)
        {
            return reinterpret_cast<RefCounted*>(reinterpret_cast<unsigned char*>(data) - kDataOffset);
        }
        static Char* dataOf(RefCounted* block)
        {
            return reinterpret_cast<Char*>(reinterpret_cast<unsigned char*>(block) + kDataOffset);
        }
        static size_t blockSize(size_t capacity) { return kDataOffset + capacity + 1; }
        static RefCounted* create(size_t capacity)
        {
            auto* block = static_cast<RefCounted*>(malloc(blockSize(capacity)));
            if (block == nullptr)
                throw std::bad_alloc();
            new (&block->refCount) std::atomic<uint32_t>(1);
            return block;
        }
        static void decrementRefs(Char* data)
        {
            RefCounted* block = fromData(data);
            if (block->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
                free(block);
        }
    };

    static constexpr size_t kLastByte = sizeof(MediumLarge) - 1;
    static constexpr uint32_t kCapacityMask = 0x3FFFFFFF;
    static constexpr uint32_t kMediumBits = 0x80000000;
    static constexpr uint32_t kLargeBits = 0x40000000;
    static constexpr unsigned char kCategoryByteMask = 0xC0;
    static constexpr unsigned char kMediumByte = 0x80;
    static constexpr unsigned char kLargeByte = 0x40;

    size_type smallSize() const { return kMaxSmallSize - bytes_[kLastByte]; }
    void setSmallSize(size_type size) { bytes_[kLastByte] = static_cast<unsigned char>(kMaxSmallSize - size); }
    bool isSharedLarge() const { return isShared(); }

    const Char* rawData() const { return category() == Category::Small ? small_ : ml_.data; }
    Char* rawMutableData() { return category() == Category::Small ? small_ : ml_.data; }

    void writeTerminator() const
    {
        // Large blocks keep theirs written: a shared block is never written.
        if (category() == Category::Large)
            return;
        auto* self = const_cast<basic_hvstring*>(this);
        self->rawMutableData()[size()] = Char();
    }

    // Size within the capacity; large strings keep their terminator.
    void setSize(size_type size)
    {
        switch (category()) {
        case Category::Small:
            setSmallSize(size);
            return;
        case Category::Medium:
            ml_.size = static_cast<uint32_t>(size);
            return;
        case Category::Large:
            ml_.size = static_cast<uint32_t>(size);
            ml_.data[size] = Char();
            return;
        }
    }

    void initFrom(const Char* chars, size_type length)
    {
        if (length <= kMaxSmallSize) {
            if (length != 0)
                memcpy(small_, chars, length);
            setSmallSize(length);
        } else if (length <= kMaxMediumSize) {
            initMedium(chars, length);
        } else {
            initLarge(chars, length, length);
        }
    }

    void initMedium(const Char* chars, size_type length)
    {
        auto* block = static_cast<Char*>(malloc(length + 1));
        if (block == nullptr)
            throw std::bad_alloc();
        memcpy(block, chars, length);
        ml_.data = block;
        ml_.size = static_cast<uint32_t>(length);
        ml_.capacityAndCategory = static_cast<uint32_t>(length) | kMediumBits;
    }

    void initLarge(const Char* chars, size_type length, size_type capacity)
    {
        RefCounted* block = RefCounted::create(capacity);
        Char* data = RefCounted::dataOf(block);
        memcpy(data, chars, length);
        data[length] = Char();
        ml_.data = data;
        ml_.size = static_cast<uint32_t>(length);
        ml_.capacityAndCategory = static_cast<uint32_t>(capacity) | kLargeBits;
    }

    void release()
    {
        switch (category()) {
        case Category::Small:
            return;
        case Category::Medium:
            free(ml_.data);
            return;
        case Category::Large:
            RefCounted::decrementRefs(ml_.data);
            return;
        }
    }

    // Copy on write: a block of its own with the same capacity.
    void unshare()
    {
        size_type cap = capacity();
        Char* old = ml_.data;
        initLarge(old, ml_.size, cap);
        RefCounted::decrementRefs(old);
    }

    // Grows in place when little of the block is free, else moves.
    static void* smartRealloc(void* block, size_t inUse, size_t currentSize, size_t newSize)
    {
        if (currentSize - inUse <= inUse / 2) {
            void* grown = realloc(block, newSize);
            if (grown == nullptr)
                throw std::bad_alloc();
            return grown;
        }
        void* fresh = malloc(newSize);
        if (fresh == nullptr)
            throw std::bad_alloc();
        memcpy(fresh, block, inUse);
        free(block);
        return fresh;
    }

    void reserveSmall(size_type minCapacity)
    {
        if (minCapacity <= kMaxSmallSize)
            return;
        size_type length = smallSize();
        if (minCapacity <= kMaxMediumSize) {
            auto* block = static_cast<Char*>(malloc(minCapacity + 1));
            if (block == nullptr)
                throw std::bad_alloc();
            memcpy(block, small_, length);
            ml_.data = block;
            ml_.size = static_cast<uint32_t>(length);
            ml_.capacityAndCategory = static_cast<uint32_t>(minCapacity) | kMediumBits;
            return;
        }
        Char copy[kMaxSmallSize] = {};
        memcpy(copy, small_, length);
        initLarge(copy, length, minCapacity);
    }

    void reserveMedium(size_type minCapacity)
    {
        if (capacity() >= minCapacity)
            return;
        if (minCapacity <= kMaxMediumSize) {
            ml_.data = static_cast<Char*>(smartRealloc(ml_.data, ml_.size + 1, capacity() + 1, minCapacity + 1));
            ml_.capacityAndCategory = static_cast<uint32_t>(minCapacity) | kMediumBits;
            return;
        }
        basic_hvstring larger;
        larger.reserve(minCapacity);
        memcpy(larger.ml_.data, ml_.data, ml_.size);
        larger.setSize(ml_.size);
        swap(larger);
    }

    void reserveLarge(size_type minCapacity)
    {
        if (isSharedLarge()) {
            size_type newCapacity = std::max(minCapacity, capacity());
            Char* old = ml_.data;
            initLarge(old, ml_.size, newCapacity);
            RefCounted::decrementRefs(old);
            return;
        }
        if (capacity() >= minCapacity)
            return;
        RefCounted* block = RefCounted::fromData(ml_.data);
        block = static_cast<RefCounted*>(smartRealloc(block, RefCounted::kDataOffset + ml_.size + 1,
            RefCounted::blockSize(capacity()), RefCounted::blockSize(minCapacity)));
        ml_.data = RefCounted::dataOf(block);
        ml_.capacityAndCategory = static_cast<uint32_t>(minCapacity) | kLargeBits;
    }

    union {
        unsigned char bytes_[sizeof(MediumLarge)];
        Char small_[sizeof(MediumLarge)];
        MediumLarge ml_;
    };
};

template <class Char>
bool operator==(const basic_hvstring<Char>& lhs, const basic_hvstring<Char>& rhs)
{
    return lhs.size() == rhs.size() && lhs.compare(rhs) == 0;
}
template <class Char>
bool operator==(const basic_hvstring<Char>& lhs, const Char* rhs)
{
    return lhs.compare(rhs) == 0;
}
template <class Char>
auto operator<=>(const basic_hvstring<Char>& lhs, const basic_hvstring<Char>& rhs)
{
    return lhs.compare(rhs) <=> 0;
}
template <class Char>
auto operator<=>(const basic_hvstring<Char>& lhs, const Char* rhs)
{
    return lhs.compare(rhs) <=> 0;
}

template <class Char>
basic_hvstring<Char> operator+(const basic_hvstring<Char>& lhs, const basic_hvstring<Char>& rhs)
{
    basic_hvstring<Char> result;
    result.reserve(lhs.size() + rhs.size());
    result.append(lhs);
    result.append(rhs);
    return result;
}

/// Writes the text with the stream's width, fill and adjustment.
template <class Char, class Traits>
std::basic_ostream<Char, Traits>& operator<<(std::basic_ostream<Char, Traits>& os, const basic_hvstring<Char>& s)
{
    return os << std::basic_string_view<Char, Traits>(s.begin(), s.size());
}

using hvstring = basic_hvstring<char>;

} // namespace mossbank

template <class Char>
struct std::hash<mossbank::basic_hvstring<Char>> {
    size_t operator()(const mossbank::basic_hvstring<Char>& s) const { return s.hash(); }
};
