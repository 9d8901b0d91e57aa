// ObjectMemory.cpp: the memory objects live in. Small blocks go through a
// per-thread cache in front of malloc, so that an object made and released
// in a loop (a number, a key, a temporary string) costs a push and a pop
// instead of malloc's and free's full paths.
//
// A block of class c is 16c + 8 bytes, what malloc gives without waste. A
// block is freed with the size of the object's dynamic type, which is never
// more than what was asked for it, so it may land in a smaller class than
// the one it came from, never a larger one: every block in a class's list
// is at least that class's size. Each class keeps a few blocks per thread;
// the rest go back to malloc.
//
// Sanitizer builds skip the cache, so that AddressSanitizer sees every
// object's memory come and go and catches use after free.
#include "ObjectMemory.h"

#include <cstdlib>
#include <new>

static void* allocateFromMalloc(size_t size)
{
    if (void* memory = std::malloc(size))
        return memory;
    throw std::bad_alloc();
}

#if defined(OBJC_MEMORY_UNCACHED)

void* objc_allocateObjectMemory(size_t size)
{
    return allocateFromMalloc(size);
}

void objc_freeObjectMemory(void* memory, size_t) noexcept
{
    std::free(memory);
}

#else

namespace objc_memory {

constinit thread_local ThreadCache threadCache {};

}

using namespace objc_memory;

namespace {

// Gives the cached blocks back when the thread ends; what is freed after
// that goes straight to free().
struct CacheDrainer {
    bool isArmed { false };
    ~CacheDrainer()
    {
        ThreadCache& cache = threadCache;
        cache.isDrained = true;
        for (size_t c = 0; c < kClassCount; ++c) {
            while (FreeBlock* block = cache.blocks[c]) {
                cache.blocks[c] = block->next;
                std::free(block);
            }
            cache.counts[c] = 0;
        }
    }
};
__attribute__((tls_model("initial-exec"))) thread_local CacheDrainer cacheDrainer;

}

void* objc_allocateObjectMemory(size_t size)
{
    size_t sizeClass = classFor(size);
    if (sizeClass >= kClassCount)
        return allocateFromMalloc(size);
    ThreadCache& cache = threadCache;
    if (FreeBlock* block = cache.blocks[sizeClass]) {
        cache.blocks[sizeClass] = block->next;
        --cache.counts[sizeClass];
        return block;
    }
    return allocateFromMalloc(16 * sizeClass + 8);
}

void objc_freeObjectMemory(void* memory, size_t size) noexcept
{
    size_t sizeClass = classFor(size);
    ThreadCache& cache = threadCache;
    if (sizeClass >= kClassCount || cache.counts[sizeClass] >= kBlocksPerClass || cache.isDrained) {
        std::free(memory);
        return;
    }
    if (!cache.hasDrainer) {
        // The first block this thread keeps: arm the drainer for its exit.
        cache.hasDrainer = true;
        cacheDrainer.isArmed = true;
    }
    auto* block = static_cast<FreeBlock*>(memory);
    block->next = cache.blocks[sizeClass];
    cache.blocks[sizeClass] = block;
    ++cache.counts[sizeClass];
}

#endif
