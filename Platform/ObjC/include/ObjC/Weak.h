// Weak.h: zeroing weak references to NSObjects.
//
// An object that is weakly referenced gets a small box, created on first use,
// that points back to it. The object clears the box when its count drops to
// zero, before it is destroyed; a Weak only ever touches the box. lock()
// gives a strong Ref or nil and is safe when the object dies on another
// thread at the same time.
#pragma once

#include <ObjC/Ref.h>

#include <atomic>
#include <cstdint>

class NSObject;

class WeakBox {
public:
    explicit WeakBox(NSObject* object) : m_object(object) { }
    WeakBox(const WeakBox&) = delete;
    WeakBox& operator=(const WeakBox&) = delete;

    void retain() const { m_count.fetch_add(1, std::memory_order_relaxed); }
    void release() const
    {
        if (m_count.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    // Retains the object when it is still alive.
    bool tryRetainObject() const;
    // Called by the object when its last count goes; returns once no
    // tryRetainObject() that could still see the object is running.
    void clear();

private:
    mutable std::atomic<int> m_count { 1 };
    // Threads inside tryRetainObject(); clear() waits for them to leave.
    mutable std::atomic<uint32_t> m_readers { 0 };
    std::atomic<NSObject*> m_object;
};

// Defined with NSObject: the object's box, created on first use.
WeakBox* objc_weakBoxForObject(NSObject* object);

template<class T>
class Weak {
public:
    Weak() noexcept = default;
    Weak(std::nullptr_t) noexcept { }
    Weak(T* object) { assign(object); }
    Weak(const Ref<T>& object) { assign(object.get()); }
    template<class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Weak(const Weak<U>& other) : m_box(other.m_box), m_ptr(other.m_ptr) { }

    Weak& operator=(T* object)
    {
        assign(object);
        return *this;
    }
    Weak& operator=(const Ref<T>& object) { return *this = object.get(); }
    Weak& operator=(std::nullptr_t)
    {
        m_box = nullptr;
        m_ptr = nullptr;
        return *this;
    }

    // A strong reference, or nil once the object has gone.
    Ref<T> lock() const
    {
        if (!m_box || !m_box->tryRetainObject())
            return nullptr;
        return adopt(m_ptr);
    }

    // Without taking a reference; true once the object is gone (or never was).
    bool expired() const { return !lock(); }

    // Identity of the referenced object even after it has gone, for
    // comparisons and map keys; never dereference it.
    const void* identity() const { return m_ptr; }

private:
    template<class U>
    friend class Weak;

    void assign(T* object)
    {
        m_ptr = object;
        m_box = object ? Ref<WeakBox>(objc_weakBoxForObject(object)) : nullptr;
    }

    Ref<WeakBox> m_box;
    T* m_ptr { nullptr };
};
