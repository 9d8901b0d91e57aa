// IOBuf.h: reference-counted byte buffers linked into circular chains.
//
// An IOBuf describes a window of data (`data()`, `length()`) inside a
// storage block (`buffer()`, `capacity()`). Several IOBufs may share one
// storage block through its reference count: cloning never copies bytes, so
// a writer must check `isShared()` before writing into the storage.
//
// IOBufs link into circular chains; the owner of the head (usually a
// `std::unique_ptr<IOBuf>`) owns the whole chain, and destroying the head
// destroys every element. A buffer and its chain are used by one thread at a
// time; storage blocks may be shared across threads (the count is atomic).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace mossbank {

class IOBuf {
public:
    /// Buffers up to this capacity are one allocation: object, storage
    /// bookkeeping and data together.
    static constexpr uint64_t kMaxCombinedCapacity = 1024;

    /// Releases user-provided storage; null means the allocator's free.
    using FreeFunction = void (*)(void* buf, void* userData);

    /// A new unchained buffer with an empty window at the start of at least
    /// `capacity` bytes of storage. Throws std::bad_alloc.
    static std::unique_ptr<IOBuf> create(uint64_t capacity);

    /// A buffer with separate storage of at least `capacity` bytes and an
    /// empty window at its start. Throws std::bad_alloc.
    explicit IOBuf(uint64_t capacity);
    /// An unchained buffer without storage.
    IOBuf() noexcept;
    IOBuf(IOBuf&& other) noexcept;
    /// Drops this buffer's chain and storage, then takes over `other`'s
    /// window, storage and chain; `other` must be the head of its chain and
    /// is left empty and alone.
    IOBuf& operator=(IOBuf&& other) noexcept;
    IOBuf(const IOBuf&) = delete;
    IOBuf& operator=(const IOBuf&) = delete;
    /// Destroys every other element of the chain, then drops the storage.
    ~IOBuf();

    // Objects live behind a small heap prefix so that a combined block can
    // be freed by whichever of object and storage goes last.
    static void* operator new(size_t size);
    static void* operator new(size_t size, void* ptr) noexcept { return ptr; }
    static void operator delete(void* ptr);
    static void operator delete(void* ptr, void* placement) noexcept;

    // The window and the storage.
    const uint8_t* data() const { return data_; }
    uint8_t* writableData() { return data_; }
    uint64_t length() const { return length_; }
    const uint8_t* tail() const { return data_ + length_; }
    uint8_t* writableTail() { return data_ + length_; }
    const uint8_t* buffer() const { return buffer_; }
    uint8_t* writableBuffer() { return buffer_; }
    const uint8_t* bufferEnd() const { return buffer_ + capacity_; }
    uint64_t capacity() const { return capacity_; }
    uint64_t headroom() const { return static_cast<uint64_t>(data_ - buffer_); }
    uint64_t tailroom() const { return static_cast<uint64_t>(bufferEnd() - tail()); }
    bool empty() const { return length_ == 0; }

    /// Extends the window's end by `amount` bytes written into the tailroom.
    void append(uint64_t amount);
    /// Advances the window's start by `amount` bytes.
    void trimStart(uint64_t amount);
    /// Shortens the window's end by `amount` bytes.
    void trimEnd(uint64_t amount);

    // Chains.
    IOBuf* next() { return next_; }
    const IOBuf* next() const { return next_; }
    IOBuf* prev() { return prev_; }
    const IOBuf* prev() const { return prev_; }
    bool isChained() const { return next_ != this; }
    /// Number of elements of the chain this buffer is in.
    size_t countChainElements() const;
    /// Sum of the window lengths over the chain.
    uint64_t chainDataLength() const;
    /// Links `other` in just before this buffer; on the head of a chain that
    /// appends it at the end.
    void appendChain(std::unique_ptr<IOBuf>&& other);
    /// Unlinks this buffer from its chain and returns ownership of it.
    std::unique_ptr<IOBuf> unlink();
    /// Makes this buffer (a head) alone and returns the rest of the chain,
    /// or null when it was alone.
    std::unique_ptr<IOBuf> pop();

    // Sharing.
    /// Whether the storage may be used by other buffers (always true for a
    /// buffer without storage).
    bool isShared() const;
    /// Makes `target` an unchained buffer with this window over the same
    /// storage.
    void cloneOneInto(IOBuf& target) const;
    std::unique_ptr<IOBuf> cloneOne() const;
    /// Clones every element of the chain, in order.
    std::unique_ptr<IOBuf> clone() const;

    /// Copies a chain's data into one new storage block held by this buffer
    /// (keeping its headroom and the last element's tailroom) and destroys
    /// the other elements. Returns the resulting window.
    std::span<const uint8_t> coalesce();

    /// Makes sure of at least `minHeadroom` bytes before and `minTailroom`
    /// bytes after the window, moving or reallocating the data as needed.
    /// The storage must not be shared. Throws std::bad_alloc.
    void reserve(uint64_t minHeadroom, uint64_t minTailroom);

private:
    struct SharedInfo {
        FreeFunction freeFn;
        void* userData;
        std::atomic<uint32_t> refCount;
    };
    struct HeapPrefix;
    struct HeapStorage;
    struct HeapFullStorage;

    static constexpr uintptr_t kStorageMaybeShared = 0x2;
    static constexpr uintptr_t kFlagMask = 0x3;

    SharedInfo* sharedInfo() const { return reinterpret_cast<SharedInfo*>(sharedInfoAndFlags_ & ~kFlagMask); }
    uintptr_t flags() const { return sharedInfoAndFlags_ & kFlagMask; }
    void setSharedInfo(SharedInfo* info, uintptr_t flags) { sharedInfoAndFlags_ = reinterpret_cast<uintptr_t>(info) | flags; }
    void setFlags(uintptr_t flags) const { sharedInfoAndFlags_ |= flags; }
    void clearFlags(uintptr_t flags) const { sharedInfoAndFlags_ &= ~flags; }

    void decrementRefcount();
    void destroyRestOfChain();
    static uint64_t separateStorageSize(uint64_t capacity);
    static void allocateSeparateStorage(uint64_t capacity, uint8_t** buf, SharedInfo** info, uint64_t* actualCapacity);
    static void releaseHeapStorage(HeapStorage* storage, uint16_t freeFlags);
    static void freeCombinedData(void* buf, void* userData);

    IOBuf* next_ = this;
    IOBuf* prev_ = this;
    uint8_t* data_ = nullptr;
    uint8_t* buffer_ = nullptr;
    uint64_t length_ = 0;
    uint64_t capacity_ = 0;
    // Mutable: `isShared` clears the hint when it finds the storage unshared.
    mutable uintptr_t sharedInfoAndFlags_ = 0;
};

} // namespace mossbank
