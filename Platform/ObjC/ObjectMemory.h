// ObjectMemory.h: the per-thread cache of small blocks behind objects'
// memory (ObjectMemory.cpp), with its common paths inline for the runtime's
// and Foundation's hottest objects. Private to the runtime and Foundation.
#pragma once

#include <ObjC/NSObject.h>

#include <cstddef>
#include <cstdint>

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

constexpr size_t kClassCount = 16; // blocks up to 248 bytes
constexpr uint8_t kBlocksPerClass = 32;

struct FreeBlock {
    FreeBlock* next;
};

// Plain data, zero at thread start: reaching it costs no guard.
struct ThreadCache {
    FreeBlock* blocks[kClassCount];
    uint8_t counts[kClassCount];
    bool hasDrainer;
    bool isDrained; // the thread is ending: blocks go back to malloc
};

// Initial-exec: a load at a fixed offset from the thread pointer, not a
// call (Foundation is loaded with the program, never opened later).
extern __attribute__((tls_model("initial-exec"))) constinit thread_local ThreadCache threadCache;

// The class whose blocks (16c + 8 bytes, what malloc gives without waste)
// fit `size` bytes; class 0 serves up to 8.
inline size_t classFor(size_t size)
{
    return size <= 8 ? 0 : (size - 8 + 15) / 16;
}

inline void* allocate(size_t size)
{
    size_t sizeClass = classFor(size);
    if (sizeClass < kClassCount) {
        ThreadCache& cache = threadCache;
        if (FreeBlock* block = cache.blocks[sizeClass]) {
            cache.blocks[sizeClass] = block->next;
            --cache.counts[sizeClass];
            return block;
        }
    }
    return objc_allocateObjectMemory(size);
}

inline void free(void* memory, size_t size) noexcept
{
    size_t sizeClass = classFor(size);
    if (sizeClass < kClassCount) {
        ThreadCache& cache = threadCache;
        if (cache.hasDrainer && cache.counts[sizeClass] < kBlocksPerClass && !cache.isDrained) {
            auto* block = static_cast<FreeBlock*>(memory);
            block->next = cache.blocks[sizeClass];
            cache.blocks[sizeClass] = block;
            ++cache.counts[sizeClass];
            return;
        }
    }
    objc_freeObjectMemory(memory, size);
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
