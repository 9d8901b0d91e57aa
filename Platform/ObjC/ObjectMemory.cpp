// ObjectMemory.cpp: the memory objects live in. Blocks of up to 1 KiB come
// from 64 KiB pages of one block size each, carved from one reserved range
// of addresses; larger ones from malloc.
//
// In front of the pages, each thread keeps a few freed blocks per class (a
// push and a pop for an object made and released in a loop), given back to
// their pages when the thread ends.
//
// A page belongs to one thread, which allocates from it and takes back its
// own frees without atomics: first the blocks freed since (a list), then the
// untouched rest of the page, in address order, so that a document's objects
// are made one after the other in memory and released the same way. Another
// thread's free pushes the block on the page's remote list, which the owner
// takes over when its other lists are empty. A page whose blocks are all
// back goes to a pool shared by all threads (unless it is the one serving
// its class), so the next burst of objects of any size starts on pages
// already in memory; the pool keeps 64 MiB and gives the memory of further
// pages back to the system.
//
// A page with no room leaves its class's list for the full list. A remote
// free into it bumps its class's counter, and the owner looks through its
// full pages only when that counter has moved. A thread that ends gives its
// pages up: those still holding objects wait, ownerless, to be adopted by
// the next thread that needs a page of their class, and what is allocated
// after that on the ending thread comes from a shared heap under a lock.
//
// Sanitizer builds allocate each object from malloc, so that
// AddressSanitizer sees every object's memory come and go and catches use
// after free.
#include "ObjectMemory.h"

#include <ObjC/Lock.h>

#include <cstdlib>
#include <new>

#include <sys/mman.h>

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

constinit thread_local ThreadHeap threadHeap {};
__attribute__((visibility("hidden"))) std::atomic<uintptr_t> regionBase { 0 };
__attribute__((visibility("hidden"))) std::atomic<uintptr_t> regionSize { 0 };

}

using namespace objc_memory;

namespace {

constexpr size_t kReservedBytes = size_t(64) << 30;
constexpr size_t kCommitStep = size_t(2) << 20;
constexpr size_t kKeptEmptyPages = (size_t(64) << 20) / kPageSize;
constexpr size_t kPageHeader = (sizeof(Page) + 63) / 64 * 64;
constexpr size_t kSystemPage = 4096;

// Remote frees into full pages, per class (see the file comment).
std::atomic<uint32_t> fullPageFrees[kClassCount];

struct Pages {
    Lock lock;
    char* next GUARDED_BY(lock) { nullptr }; // the first page never handed out
    char* committed GUARDED_BY(lock) { nullptr };
    char* end GUARDED_BY(lock) { nullptr };
    Page* empty GUARDED_BY(lock) { nullptr };
    size_t emptyCount GUARDED_BY(lock) { 0 };
    Page* abandoned[kClassCount] GUARDED_BY(lock) {};
};

void reserveRegion(Pages& state)
{
    Locker locker { state.lock };
    // Reserved without access and without counting against the commit
    // limit; parts are made writable as pages are needed.
    void* range = mmap(nullptr, kReservedBytes + kCommitStep, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (range == MAP_FAILED)
        return;
    // Steps aligned to their size can be backed by huge pages.
    auto first = (reinterpret_cast<uintptr_t>(range) + kCommitStep - 1) & ~(kCommitStep - 1);
    state.next = state.committed = reinterpret_cast<char*>(first);
    state.end = state.next + kReservedBytes;
    regionBase.store(first, std::memory_order_relaxed);
    regionSize.store(kReservedBytes, std::memory_order_release);
}

// Lives for the process: blocks are freed until its very end.
Pages& pages()
{
    static Pages* const shared = [] {
        auto* state = new Pages();
        reserveRegion(*state);
        return state;
    }();
    return *shared;
}

// Heap for threads that are ending (their own is given up).
Lock sharedHeapLock;
ThreadHeap sharedHeap GUARDED_BY(sharedHeapLock) {};

void unlink(Page*& list, Page* page)
{
    if (page->previous)
        page->previous->next = page->next;
    else
        list = page->next;
    if (page->next)
        page->next->previous = page->previous;
    page->next = page->previous = nullptr;
}

void pushFront(Page*& list, Page* page)
{
    page->previous = nullptr;
    page->next = list;
    if (list)
        list->previous = page;
    list = page;
}

// After the first page of the list, which keeps serving.
void pushSecond(Page*& list, Page* page)
{
    if (!list) {
        pushFront(list, page);
        return;
    }
    page->previous = list;
    page->next = list->next;
    if (list->next)
        list->next->previous = page;
    list->next = page;
}

void startPage(Page* page, ThreadHeap* owner, size_t sizeClass)
{
    page->owner.store(owner, std::memory_order_relaxed);
    page->remoteFree.store(nullptr, std::memory_order_relaxed);
    page->isFull.store(false, std::memory_order_relaxed);
    page->free = page->localFree = nullptr;
    page->blockSize = static_cast<uint32_t>(blockSizeOf(sizeClass));
    page->sizeClass = static_cast<uint32_t>(sizeClass);
    page->bump = reinterpret_cast<char*>(page) + kPageHeader;
    page->limit = page->bump + (kPageSize - kPageHeader) / page->blockSize * page->blockSize;
    page->used = 0;
    page->next = page->previous = nullptr;
}

// Takes over the blocks other threads gave back.
void collectRemote(Page* page)
{
    FreeBlock* blocks = page->remoteFree.exchange(nullptr, std::memory_order_acquire);
    if (!blocks)
        return;
    uint32_t count = 0;
    FreeBlock* last = blocks;
    for (FreeBlock* block = blocks; block; block = block->next) {
        ++count;
        last = block;
    }
    last->next = page->free;
    page->free = blocks;
    page->used -= count;
}

void* takeBlock(Page* page)
{
    if (!page->free) {
        page->free = page->localFree;
        page->localFree = nullptr;
    }
    if (!page->free && page->bump == page->limit)
        collectRemote(page);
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
    return nullptr;
}

// Moves a page with no room to the full list, unless a remote free came
// in meanwhile (then it has room again). A remote free that finds its page
// marked full bumps the class's counter; one of the two sides sees the
// other (sequentially consistent store and load on each).
bool retireFullPage(ThreadHeap& heap, Page* page)
{
    page->isFull.store(true, std::memory_order_seq_cst);
    if (page->remoteFree.load(std::memory_order_seq_cst)) {
        page->isFull.store(false, std::memory_order_relaxed);
        return false;
    }
    unlink(heap.pages[page->sizeClass], page);
    pushFront(heap.full[page->sizeClass], page);
    return true;
}

void unfill(ThreadHeap& heap, Page* page)
{
    unlink(heap.full[page->sizeClass], page);
    page->isFull.store(false, std::memory_order_relaxed);
    pushSecond(heap.pages[page->sizeClass], page);
}

void giveBack(Page* page)
{
    page->owner.store(nullptr, std::memory_order_relaxed);
    Pages& state = pages();
    Locker locker { state.lock };
    if (state.emptyCount >= kKeptEmptyPages) {
        // Keeps the header's page, which holds the list.
        madvise(reinterpret_cast<char*>(page) + kSystemPage, kPageSize - kSystemPage, MADV_DONTNEED);
    }
    page->next = state.empty;
    state.empty = page;
    ++state.emptyCount;
}

// A page for `heap`'s class: adopted pages of that class first (they go to
// the heap's lists), then an empty one, then a new one; null when the
// reserved range is used up.
Page* obtainPage(ThreadHeap& heap, size_t sizeClass)
{
    Pages& state = pages();
    Page* adopted;
    Page* page = nullptr;
    {
        Locker locker { state.lock };
        adopted = state.abandoned[sizeClass];
        state.abandoned[sizeClass] = nullptr;
        if (!adopted) {
            if (state.empty) {
                page = state.empty;
                state.empty = page->next;
                --state.emptyCount;
            } else if (state.next != state.end) {
                if (state.next == state.committed) {
                    if (mprotect(state.committed, kCommitStep, PROT_READ | PROT_WRITE))
                        return nullptr;
                    // Fewer translation misses when many objects are walked.
                    madvise(state.committed, kCommitStep, MADV_HUGEPAGE);
                    state.committed += kCommitStep;
                }
                page = reinterpret_cast<Page*>(state.next);
                state.next += kPageSize;
            }
        }
    }
    if (page) {
        startPage(page, &heap, sizeClass);
        pushFront(heap.pages[sizeClass], page);
        return page;
    }
    while (adopted) {
        Page* candidate = adopted;
        adopted = adopted->next;
        candidate->next = candidate->previous = nullptr;
        candidate->owner.store(&heap, std::memory_order_relaxed);
        collectRemote(candidate);
        pushFront(heap.pages[sizeClass], candidate);
    }
    return heap.pages[sizeClass];
}

void* allocateFrom(ThreadHeap& heap, size_t sizeClass)
{
    while (Page* page = heap.pages[sizeClass]) {
        if (void* block = takeBlock(page))
            return block;
        retireFullPage(heap, page);
    }
    // Full pages that remote frees have given room to.
    uint32_t frees = fullPageFrees[sizeClass].load(std::memory_order_relaxed);
    if (frees != heap.fullPageFreesSeen[sizeClass]) {
        heap.fullPageFreesSeen[sizeClass] = frees;
        for (Page* page = heap.full[sizeClass]; page;) {
            Page* next = page->next;
            if (page->remoteFree.load(std::memory_order_relaxed)) {
                collectRemote(page);
                unfill(heap, page);
            }
            page = next;
        }
        while (Page* page = heap.pages[sizeClass]) {
            if (void* block = takeBlock(page))
                return block;
            retireFullPage(heap, page);
        }
    }
    while (Page* page = obtainPage(heap, sizeClass)) {
        if (void* block = takeBlock(page))
            return block;
        retireFullPage(heap, page);
    }
    return nullptr;
}

// Gives the thread's pages up when it ends.
struct HeapDrainer {
    bool isArmed { false };
    ~HeapDrainer()
    {
        ThreadHeap& heap = threadHeap;
        // The cached blocks first, while the pages are still the thread's.
        for (size_t c = 0; c < kClassCount; ++c) {
            while (FreeBlock* block = heap.cached[c]) {
                heap.cached[c] = block->next;
                freeToPage(pageOf(block), block);
            }
            heap.cachedCount[c] = 0;
        }
        heap.isDrained = true;
        for (size_t c = 0; c < kClassCount; ++c) {
            for (Page** list : { &heap.pages[c], &heap.full[c] }) {
                while (Page* page = *list) {
                    unlink(*list, page);
                    page->isFull.store(false, std::memory_order_relaxed);
                    if (!page->used) {
                        giveBack(page);
                        continue;
                    }
                    page->owner.store(nullptr, std::memory_order_relaxed);
                    Pages& state = pages();
                    Locker locker { state.lock };
                    page->next = state.abandoned[c];
                    state.abandoned[c] = page;
                }
            }
        }
    }
};
__attribute__((tls_model("initial-exec"))) thread_local HeapDrainer heapDrainer;

}

namespace objc_memory {

size_t pagesCarved()
{
    Pages& state = pages();
    Locker locker { state.lock };
    return state.next ? static_cast<size_t>(state.next - reinterpret_cast<char*>(regionBase.load(std::memory_order_relaxed))) / kPageSize : 0;
}

void* allocateSlowly(size_t sizeClass)
{
    ThreadHeap& heap = threadHeap;
    void* block;
    if (heap.isDrained) {
        Locker locker { sharedHeapLock };
        block = allocateFrom(sharedHeap, sizeClass);
    } else {
        if (!heap.hasDrainer) {
            heap.hasDrainer = true;
            heapDrainer.isArmed = true;
        }
        block = allocateFrom(heap, sizeClass);
    }
    return block ? block : allocateFromMalloc(blockSizeOf(sizeClass));
}

void freeRemotely(Page* page, FreeBlock* block) noexcept
{
    FreeBlock* head = page->remoteFree.load(std::memory_order_relaxed);
    do
        block->next = head;
    while (!page->remoteFree.compare_exchange_weak(head, block, std::memory_order_seq_cst, std::memory_order_relaxed));
    if (!head && page->isFull.load(std::memory_order_seq_cst))
        fullPageFrees[page->sizeClass].fetch_add(1, std::memory_order_relaxed);
}

// The owner freed a block of a full page, or the page's last one.
void pageEmptiedOrUnfilled(Page* page) noexcept
{
    ThreadHeap& heap = threadHeap;
    if (page->isFull.load(std::memory_order_relaxed))
        unfill(heap, page);
    // The page that serves its class stays (it may have just come back
    // from the full list to serve).
    Page*& list = heap.pages[page->sizeClass];
    if (page->used || list == page)
        return;
    unlink(list, page);
    giveBack(page);
}

}

void* objc_allocateObjectMemory(size_t size)
{
    if (size > kLargestBlock)
        return allocateFromMalloc(size);
    return objc_memory::allocate(size);
}

void objc_freeObjectMemory(void* memory, size_t size) noexcept
{
    objc_memory::free(memory, size);
}

#endif
