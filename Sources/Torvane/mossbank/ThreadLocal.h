// ThreadLocal.h: a thread-local slot holding one heap object per thread.
//
// Each thread sees its own element; the element is deleted when its thread
// ends, when it is replaced through `reset`, or when the slot is destroyed
// (then on every thread that set one).
#pragma once

#include <mossbank/detail/ThreadLocalDetail.h>

namespace mossbank {

template <class T>
class ThreadLocalSlot {
public:
    ThreadLocalSlot()
        : id_(threadlocal_detail::Registry::instance().allocateId())
    {
    }
    ~ThreadLocalSlot() { threadlocal_detail::Registry::instance().destroyId(id_); }

    ThreadLocalSlot(const ThreadLocalSlot&) = delete;
    ThreadLocalSlot& operator=(const ThreadLocalSlot&) = delete;

    /// The calling thread's element, null when it has none.
    T* get() const
    {
        return static_cast<T*>(threadlocal_detail::Registry::instance().existingElement(id_));
    }

    /// Replaces the calling thread's element, deleting the old one. Storing
    /// the pointer already stored does nothing.
    void reset(T* newPtr = nullptr)
    {
        auto& registry = threadlocal_detail::Registry::instance();
        auto& element = registry.elementForId(id_);
        if (element.ptr == newPtr)
            return;
        // Take the old element out before disposing it: its destructor may
        // use other slots and so regrow (move) this thread's array.
        threadlocal_detail::ElementWrapper old = element;
        element = threadlocal_detail::ElementWrapper {};
        old.dispose(threadlocal_detail::DestructionMode::THIS_THREAD);
        registry.elementForId(id_).set(newPtr);
    }

    int id() const { return id_; }

private:
    int id_;
};

} // namespace mossbank
