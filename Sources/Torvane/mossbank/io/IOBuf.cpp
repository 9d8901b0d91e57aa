// IOBuf.cpp: storage blocks, heap prefixes and chain operations.
#include <mossbank/io/IOBuf.h>

#include <glog/logging.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace mossbank {

namespace {
constexpr uint16_t kHeapMagic = 0xA5A5;
constexpr uint16_t kBufferObjectInUse = 0x1;
constexpr uint16_t kDataAreaInUse = 0x2;

constexpr size_t roundUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}
} // namespace

struct IOBuf::HeapPrefix {
    uint16_t magic;
    std::atomic<uint16_t> flags;
};

struct IOBuf::HeapStorage {
    HeapPrefix prefix;
    // The IOBuf object itself.
    alignas(IOBuf) unsigned char buf[sizeof(IOBuf)];
};

// A small buffer: prefix, object, storage info, then from the next 16-byte
// boundary the data area, all in one allocation.
struct IOBuf::HeapFullStorage {
    HeapStorage hs;
    SharedInfo shared;
};

void* IOBuf::operator new(size_t size)
{
    CHECK_LE(size, sizeof(IOBuf));
    auto* storage = static_cast<HeapStorage*>(malloc(sizeof(HeapStorage)));
    if (storage == nullptr)
        throw std::bad_alloc();
    storage->prefix.magic = kHeapMagic;
    new (&storage->prefix.flags) std::atomic<uint16_t>(kBufferObjectInUse);
    return storage->buf;
}

void IOBuf::operator delete(void* ptr)
{
    if (ptr == nullptr)
        return;
    auto* storage = reinterpret_cast<HeapStorage*>(static_cast<unsigned char*>(ptr) - offsetof(HeapStorage, buf));
    releaseHeapStorage(storage, kBufferObjectInUse);
}

void IOBuf::operator delete(void*, void*) noexcept
{
    // Placement construction inside a heap block; the block is released
    // through its flags.
}

void IOBuf::releaseHeapStorage(HeapStorage* storage, uint16_t freeFlags)
{
    CHECK(storage->prefix.magic == static_cast<uint16_t>(kHeapMagic));
    uint16_t flags = storage->prefix.flags.load(std::memory_order_acquire);
    for (;;) {
        uint16_t newFlags = flags & ~freeFlags;
        if (newFlags == 0) {
            free(storage);
            return;
        }
        if (storage->prefix.flags.compare_exchange_weak(flags, newFlags, std::memory_order_acq_rel))
            return;
    }
}

void IOBuf::freeCombinedData(void*, void* userData)
{
    releaseHeapStorage(static_cast<HeapStorage*>(userData), kDataAreaInUse);
}

uint64_t IOBuf::separateStorageSize(uint64_t capacity)
{
    // Room for the data and the storage info at its end, rounded up to 8.
    return (capacity + sizeof(SharedInfo) + 7) & ~uint64_t(7);
}

void IOBuf::allocateSeparateStorage(uint64_t capacity, uint8_t** buf, SharedInfo** info, uint64_t* actualCapacity)
{
    uint64_t size = separateStorageSize(capacity);
    auto* block = static_cast<uint8_t*>(malloc(size));
    if (block == nullptr)
        throw std::bad_alloc();
    uint8_t* infoStart = block + size - sizeof(SharedInfo);
    *info = new (infoStart) SharedInfo {nullptr, nullptr, {1}};
    *buf = block;
    *actualCapacity = size - sizeof(SharedInfo);
}

std::unique_ptr<IOBuf> IOBuf::create(uint64_t capacity)
{
    if (capacity > kMaxCombinedCapacity)
        return std::unique_ptr<IOBuf>(new IOBuf(capacity));

    size_t dataOffset = roundUp(sizeof(HeapFullStorage), 16);
    size_t blockSize = dataOffset + capacity;
    auto* storage = static_cast<HeapFullStorage*>(malloc(blockSize));
    if (storage == nullptr)
        throw std::bad_alloc();
    storage->hs.prefix.magic = kHeapMagic;
    new (&storage->hs.prefix.flags) std::atomic<uint16_t>(kBufferObjectInUse | kDataAreaInUse);
    auto* info = new (&storage->shared) SharedInfo {&IOBuf::freeCombinedData, &storage->hs, {1}};

    auto* bufAddr = reinterpret_cast<uint8_t*>(storage) + dataOffset;
    auto* buf = new (storage->hs.buf) IOBuf();
    buf->buffer_ = bufAddr;
    buf->data_ = bufAddr;
    buf->capacity_ = reinterpret_cast<uint8_t*>(storage) + blockSize - bufAddr;
    buf->setSharedInfo(info, 0);
    return std::unique_ptr<IOBuf>(buf);
}

IOBuf::IOBuf(uint64_t capacity)
{
    SharedInfo* info = nullptr;
    allocateSeparateStorage(capacity, &buffer_, &info, &capacity_);
    data_ = buffer_;
    setSharedInfo(info, 0);
}

IOBuf::IOBuf() noexcept = default;

IOBuf::IOBuf(IOBuf&& other) noexcept
{
    *this = std::move(other);
}

IOBuf& IOBuf::operator=(IOBuf&& other) noexcept
{
    if (this == &other)
        return *this;
    destroyRestOfChain();
    decrementRefcount();

    data_ = other.data_;
    buffer_ = other.buffer_;
    length_ = other.length_;
    capacity_ = other.capacity_;
    sharedInfoAndFlags_ = other.sharedInfoAndFlags_;
    other.data_ = nullptr;
    other.buffer_ = nullptr;
    other.length_ = 0;
    other.capacity_ = 0;
    other.sharedInfoAndFlags_ = 0;

    // Take over the rest of the other's chain.
    if (other.next_ != &other) {
        next_ = other.next_;
        next_->prev_ = this;
        other.next_ = &other;
        prev_ = other.prev_;
        prev_->next_ = this;
        other.prev_ = &other;
    } else {
        next_ = this;
        prev_ = this;
    }
    return *this;
}

IOBuf::~IOBuf()
{
    destroyRestOfChain();
    decrementRefcount();
}

void IOBuf::destroyRestOfChain()
{
    while (next_ != this) {
        // unlink() hands back ownership; the element dies here.
        next_->unlink();
    }
}

void IOBuf::decrementRefcount()
{
    SharedInfo* info = sharedInfo();
    if (info == nullptr)
        return;
    uint32_t before = info->refCount.fetch_sub(1, std::memory_order_acq_rel);
    if (before != 1)
        return;
    if (info->freeFn != nullptr) {
        try {
            info->freeFn(buffer_, info->userData);
        } catch (...) {
            abort();
        }
    } else {
        free(buffer_);
    }
}

void IOBuf::append(uint64_t amount)
{
    DCHECK_LE(amount, tailroom());
    length_ += amount;
}

void IOBuf::trimStart(uint64_t amount)
{
    DCHECK_LE(amount, length_);
    data_ += amount;
    length_ -= amount;
}

void IOBuf::trimEnd(uint64_t amount)
{
    DCHECK_LE(amount, length_);
    length_ -= amount;
}

size_t IOBuf::countChainElements() const
{
    size_t count = 1;
    for (const IOBuf* current = next_; current != this; current = current->next_)
        ++count;
    return count;
}

uint64_t IOBuf::chainDataLength() const
{
    uint64_t total = length_;
    for (const IOBuf* current = next_; current != this; current = current->next_)
        total += current->length_;
    return total;
}

void IOBuf::appendChain(std::unique_ptr<IOBuf>&& other)
{
    IOBuf* otherHead = other.release();
    IOBuf* otherTail = otherHead->prev_;
    prev_->next_ = otherHead;
    otherHead->prev_ = prev_;
    otherTail->next_ = this;
    prev_ = otherTail;
}

std::unique_ptr<IOBuf> IOBuf::unlink()
{
    next_->prev_ = prev_;
    prev_->next_ = next_;
    next_ = this;
    prev_ = this;
    return std::unique_ptr<IOBuf>(this);
}

std::unique_ptr<IOBuf> IOBuf::pop()
{
    IOBuf* rest = next_;
    if (rest == this)
        return nullptr;
    next_->prev_ = prev_;
    prev_->next_ = next_;
    next_ = this;
    prev_ = this;
    return std::unique_ptr<IOBuf>(rest);
}

bool IOBuf::isShared() const
{
    SharedInfo* info = sharedInfo();
    if (info == nullptr)
        return true;
    if ((flags() & kStorageMaybeShared) == 0)
        return false;
    if (info->refCount.load(std::memory_order_acquire) > 1)
        return true;
    // The clones have gone: this buffer is the only user again.
    clearFlags(kStorageMaybeShared);
    return false;
}

void IOBuf::cloneOneInto(IOBuf& target) const
{
    SharedInfo* info = sharedInfo();
    if (info != nullptr)
        setFlags(kStorageMaybeShared);
    target = IOBuf();
    target.data_ = data_;
    target.buffer_ = buffer_;
    target.length_ = length_;
    target.capacity_ = capacity_;
    target.sharedInfoAndFlags_ = sharedInfoAndFlags_;
    if (info != nullptr)
        info->refCount.fetch_add(1, std::memory_order_acq_rel);
}

std::unique_ptr<IOBuf> IOBuf::cloneOne() const
{
    std::unique_ptr<IOBuf> clone(new IOBuf());
    cloneOneInto(*clone);
    return clone;
}

std::unique_ptr<IOBuf> IOBuf::clone() const
{
    std::unique_ptr<IOBuf> head(new IOBuf());
    cloneOneInto(*head);
    for (const IOBuf* current = next_; current != this; current = current->next_)
        head->appendChain(current->cloneOne());
    return head;
}

std::span<const uint8_t> IOBuf::coalesce()
{
    if (!isChained())
        return {data_, static_cast<size_t>(length_)};

    size_t total = 0;
    const IOBuf* current = this;
    do {
        total += current->length_;
        current = current->next_;
    } while (current != this);

    uint64_t keptHeadroom = headroom();
    uint64_t newCapacity = keptHeadroom + total + prev_->tailroom();
    uint8_t* newBuf = nullptr;
    SharedInfo* newInfo = nullptr;
    uint64_t actualCapacity = 0;
    allocateSeparateStorage(newCapacity, &newBuf, &newInfo, &actualCapacity);

    uint8_t* out = newBuf + keptHeadroom;
    current = this;
    do {
        if (current->length_ != 0)
            memcpy(out, current->data_, current->length_);
        out += current->length_;
        current = current->next_;
    } while (current != this);

    decrementRefcount();
    buffer_ = newBuf;
    capacity_ = actualCapacity;
    data_ = newBuf + keptHeadroom;
    length_ = total;
    setSharedInfo(newInfo, 0);
    destroyRestOfChain();
    return {data_, static_cast<size_t>(length_)};
}

void IOBuf::reserve(uint64_t minHeadroom, uint64_t minTailroom)
{
    if (headroom() >= minHeadroom && tailroom() >= minTailroom)
        return;
    if (length_ == 0 && headroom() + tailroom() >= minHeadroom + minTailroom) {
        data_ = buffer_ + minHeadroom;
        return;
    }
    SharedInfo* info = sharedInfo();
    CHECK(info == nullptr || !isShared()) << "reserve() on shared storage";

    if (headroom() + tailroom() >= minHeadroom + minTailroom) {
        uint8_t* newData = buffer_ + minHeadroom;
        memmove(newData, data_, length_);
        data_ = newData;
        return;
    }

    uint64_t newSize = separateStorageSize(length_ + minHeadroom + minTailroom);
    uint64_t newHeadroom = minHeadroom;
    uint8_t* newBuffer = nullptr;
    bool reallocated = false;
    if (info != nullptr && info->freeFn == nullptr && length_ != 0 && headroom() >= minHeadroom
        && capacity_ - length_ <= length_ / 2) {
        // Little of the block is free: grow it in place, keeping the
        // headroom (the size then counts the kept headroom, so the tailroom
        // asked for is there too).
        uint64_t oldHeadroom = headroom();
        newSize = separateStorageSize(length_ + oldHeadroom + minTailroom);
        newBuffer = static_cast<uint8_t*>(realloc(buffer_, newSize));
        if (newBuffer == nullptr)
            throw std::bad_alloc();
        newHeadroom = oldHeadroom;
        reallocated = true;
    }
    if (!reallocated) {
        newBuffer = static_cast<uint8_t*>(malloc(newSize));
        if (newBuffer == nullptr)
            throw std::bad_alloc();
        if (length_ != 0)
            memcpy(newBuffer + minHeadroom, data_, length_);
        decrementRefcount();
    }

    auto* newInfo = new (newBuffer + newSize - sizeof(SharedInfo)) SharedInfo {nullptr, nullptr, {1}};
    setSharedInfo(newInfo, 0);
    buffer_ = newBuffer;
    capacity_ = newSize - sizeof(SharedInfo);
    data_ = newBuffer + newHeadroom;
}

} // namespace mossbank
