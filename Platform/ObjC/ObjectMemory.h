// ObjectMemory.h: the pages of small blocks behind objects' memory
// (ObjectMemory.cpp), with their common paths inline for the runtime's and
// Foundation's hottest objects. Private to the runtime and Foundation.
#pragma once

#include <ObjC/NSObject.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define OBJC_MEMORY_UNCACHED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OBJC_MEMORY_UNCACHED 1
#endif

namespace objc_memory {

#if !defined(OBJC_MEMORY_UNCACHED)

// Blocks of 16 to 256 bytes in steps of 16, then to 1024 in steps of 64.
constexpr size_t kClassCount = 28;
constexpr size_t kLargestBlock = 1024;
constexpr size_t kPageSize = size_t(1) << 16;

inline size_t classFor(size_t size)
{
    if (size <= 256)
        return (size - (size != 0)) >> 4;
    return 16 + ((size - 257) >> 6);
}

inline size_t blockSizeOf(size_t sizeClass)
{
    return sizeClass < 16 ? 16 * (sizeClass + 1) : 256 + 64 * (sizeClass - 15);
}

struct FreeBlock {
    FreeBlock* next;
};

struct ThreadHeap;

// A page of blocks of one class, owned by the thread that allocates from
// it. Only the owner touches the plain fields; other threads give blocks
// back through `remoteFree`.
struct alignas(64) Page {
    std::atomic<ThreadHeap*> owner; // null while no thread owns the page
    std::atomic<FreeBlock*> remoteFree;
    std::atomic<bool> isFull; // in the owner's full list
    FreeBlock* free; // handed out next
    FreeBlock* localFree; // given back by the owner
    char* bump; // the untouched rest of the page
    char* limit;
    uint32_t used; // handed out and not yet back with the owner
    uint32_t blockSize;
    uint32_t sizeClass;
    Page* next;
    Page* previous;
};

// Plain data, zero at thread start: reaching it costs no guard. `pages`
// lists each class's pages with room (the first serves), `full` those
// without.
// `cached` keeps a few freed blocks per class in front of the pages, so that
// an object made and released in a loop costs a pop and a push; a block
// lands in the class of the size it is freed with, which may be smaller
// than its page's, never larger.
struct ThreadHeap {
    Page* pages[kClassCount];
    Page* full[kClassCount];
    uint32_t fullPageFreesSeen[kClassCount];
    FreeBlock* cached[kClassCount];
    uint8_t cachedCount[kClassCount];
    bool hasDrainer;
    bool isDrained; // the thread is ending: its pages are given up
};

constexpr uint8_t kCachedPerClass = 32;

// Initial-exec: a load at a fixed offset from the thread pointer, not a
// call (the runtime is loaded with the program, never opened later).
extern __attribute__((tls_model("initial-exec"))) constinit thread_local ThreadHeap threadHeap;

// The address range pages come from (zero size until the first page).
// Hidden: read without the global offset table by the runtime and
// Foundation, which are one library.
extern __attribute__((visibility("hidden"))) std::atomic<uintptr_t> regionBase;
extern __attribute__((visibility("hidden"))) std::atomic<uintptr_t> regionSize;

// Pages carved from the range so far (for tests).
size_t pagesCarved();

void* allocateSlowly(size_t sizeClass);
void freeRemotely(Page* page, FreeBlock* block) noexcept;
void pageEmptiedOrUnfilled(Page* page) noexcept;

inline Page* pageOf(const void* memory)
{
    auto address = reinterpret_cast<uintptr_t>(memory);
    if (address - regionBase.load(std::memory_order_relaxed) >= regionSize.load(std::memory_order_relaxed))
        return nullptr;
    return reinterpret_cast<Page*>(address & ~(kPageSize - 1));
}

inline void* allocate(size_t size)
{
    if (size > kLargestBlock)
        return objc_allocateObjectMemory(size);
    size_t sizeClass = classFor(size);
    ThreadHeap& heap = threadHeap;
    if (FreeBlock* block = heap.cached[sizeClass]) {
        heap.cached[sizeClass] = block->next;
        --heap.cachedCount[sizeClass];
        return block;
    }
    if (Page* page = heap.pages[sizeClass]) {
        if (FreeBlock* block = page->free) {
            page->free = block->next;
            ++page->used;
            return block;
        }
        if (page->bump != page->limit) {
            void* block = page->bump;
            page->bump += page->blockSize;
            ++page->used;
            return block;
        }
    }
    return allocateSlowly(sizeClass);
}

// Gives a block back to its page (whose header knows its class).
inline void freeToPage(Page* page, void* memory) noexcept
{
    auto* block = static_cast<FreeBlock*>(memory);
    if (page->owner.load(std::memory_order_relaxed) != &threadHeap) {
        freeRemotely(page, block);
        return;
    }
    block->next = page->localFree;
    page->localFree = block;
    // The page that serves its class stays, empty or not.
    if (--page->used == 0 ? threadHeap.pages[page->sizeClass] != page : page->isFull.load(std::memory_order_relaxed))
        pageEmptiedOrUnfilled(page);
}

inline void free(void* memory, size_t size) noexcept
{
    Page* page = pageOf(memory);
    if (!page) {
        std::free(memory);
        return;
    }
    size_t sizeClass = classFor(size);
    ThreadHeap& heap = threadHeap;
    if (sizeClass < kClassCount && heap.cachedCount[sizeClass] < kCachedPerClass && heap.hasDrainer && !heap.isDrained) {
        auto* block = static_cast<FreeBlock*>(memory);
        block->next = heap.cached[sizeClass];
        heap.cached[sizeClass] = block;
        ++heap.cachedCount[sizeClass];
        return;
    }
    freeToPage(page, memory);
}

#else

inline void* allocate(size_t size)
{
    return objc_allocateObjectMemory(size);
}

inline void free(void* memory, size_t size) noexcept
{
    objc_freeObjectMemory(memory, size);
}

#endif

}
