// ThreadLocalDetail.h: the process-wide registry behind thread-local slots.
//
// The registry hands out slot ids; each thread keeps an array of elements
// indexed by id. An element is a pointer plus the deleter that frees it.
// Elements are disposed when their thread ends or when their slot is
// released. Each thread reads and writes its own array without locking; the
// registry lock is taken to grow an array, to walk the list of threads and
// to clear other threads' elements when a slot goes.
#pragma once

#include <pthread.h>

#include <mutex>
#include <vector>

namespace mossbank {
namespace threadlocal_detail {

enum class DestructionMode {
    THIS_THREAD = 0, // the owning thread ends or replaces its element
    ALL_THREADS = 1, // the slot is being released
};

class DeleterBase {
public:
    virtual ~DeleterBase() = default;
    virtual void dispose(void* ptr, DestructionMode mode) const = 0;
};

/// Deletes the element as a `T*`, whatever the mode.
template <class T>
class SimpleDeleter final : public DeleterBase {
public:
    void dispose(void* ptr, DestructionMode) const override { delete static_cast<T*>(ptr); }

    /// The one deleter for `T`, created on first use and never freed.
    static SimpleDeleter* shared()
    {
        static SimpleDeleter* deleter = new SimpleDeleter();
        return deleter;
    }
};

/// One element of a thread's array. Plain data: all zero means empty.
struct ElementWrapper {
    void* ptr;
    DeleterBase* deleter;
    bool ownsDeleter;

    /// Runs the deleter on a set element and clears it.
    void dispose(DestructionMode mode);

    template <class T>
    void set(T* p)
    {
        if (p == nullptr)
            return;
        ptr = p;
        deleter = SimpleDeleter<T>::shared();
        ownsDeleter = false;
    }
};

/// The element array of one thread, found through the registry's key.
struct ThreadElements {
    ElementWrapper* elements;
    unsigned capacity;
    ThreadElements* next;
    ThreadElements* prev;
};

class Registry {
public:
    /// The process-wide registry, created on first use and never destroyed.
    static Registry& instance();

    int allocateId();
    /// Disposes every thread's element for `id` (with ALL_THREADS) and frees
    /// the id. Never throws.
    void destroyId(int id) noexcept;
    /// The calling thread's element for `id`, growing its array if needed.
    ElementWrapper& elementForId(int id);
    /// The calling thread's element pointer, or null; never allocates.
    void* existingElement(int id) const;

private:
    Registry();
    ThreadElements* threadElements();
    static void onThreadExit(void* ptr);
    static void preFork();
    static void onForkParent();
    static void onForkChild();

    int nextId_ = 1;
    std::vector<int> freeIds_;
    std::mutex lock_;
    pthread_key_t key_;
    ThreadElements head_;
};

} // namespace threadlocal_detail
} // namespace mossbank
