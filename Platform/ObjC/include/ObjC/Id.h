// Id.h: handles for "an object conforming to protocol P".
//
// Protocols are abstract C++ classes beside NSObject, so an object that
// conforms is reached through two pointers: the object (for reference
// counting and NSObject's methods) and its P interface.
//   Id<HVSoftErrorReporter> reporter(object);   // nil unless object is a P
//   reporter->logEvent(...);  reporter.object()->description();
#pragma once

#include <ObjC/NSObject.h>

template<class P>
class Id {
public:
    Id() = default;
    Id(std::nullptr_t) { }
    // Nil when the object does not implement P.
    Id(NSObject* object) : m_interface(dynamic_cast<P*>(object)) { m_object = m_interface ? object : nullptr; }
    Id(const Ref<NSObject>& object) : Id(object.get()) { }
    template<class T, class = std::enable_if_t<std::is_base_of_v<NSObject, T> && std::is_base_of_v<P, T>>>
    Id(T* object) : m_object(object), m_interface(object) { }
    template<class T, class = std::enable_if_t<std::is_base_of_v<NSObject, T> && std::is_base_of_v<P, T>>>
    Id(const Ref<T>& object) : Id(object.get()) { }

    P* operator->() const { return m_interface; }
    P& operator*() const { return *m_interface; }
    P* get() const { return m_interface; }
    NSObject* object() const { return m_object; }
    explicit operator bool() const { return m_interface; }
    friend bool operator==(const Id& a, const Id& b) { return a.m_object.get() == b.m_object.get(); }

private:
    Ref<NSObject> m_object;
    P* m_interface { nullptr };
};

template<class P>
class WeakId {
public:
    WeakId() = default;
    WeakId(std::nullptr_t) { }
    WeakId(const Id<P>& strong) : m_object(strong.object()), m_interface(strong.get()) { }
    template<class T, class = std::enable_if_t<std::is_base_of_v<NSObject, T> && std::is_base_of_v<P, T>>>
    WeakId(T* object) : WeakId(Id<P>(object)) { }

    Id<P> lock() const
    {
        Ref<NSObject> object = m_object.lock();
        if (!object)
            return nullptr;
        return Id<P>(object);
    }
    const void* identity() const { return m_object.identity(); }

private:
    Weak<NSObject> m_object;
    P* m_interface { nullptr };
};
