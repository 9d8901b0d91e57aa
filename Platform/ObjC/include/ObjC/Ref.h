// Ref.h: the strong, nullable reference to a reference-counted object.
//
// Any type with retain() and release() works (NSObject and its subclasses,
// dispatch objects, weak boxes). A new object starts with a count of one that
// belongs to whoever created it; make<T>() and adopt() hand that first count to
// a Ref without retaining again:
//
//   Ref<NSMutableArray> list = make<NSMutableArray>();   // count 1
//   Ref<NSObject> same = list;                           // count 2
//
// Ref converts to T* implicitly, so a Ref passes where a function takes T*
// ("used during this call"). Take Ref<T> by value or const& only where the
// callee keeps the reference. A local that must outlive its statement is a
// Ref: the pointer of a temporary Ref dies with the statement, and clang
// refuses `NSString* name = NSString::stringWithFormat(...);` (the conversion
// is lifetime-bound).
#pragma once

#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

// The result points into the object the member function is called on, and
// lives no longer than it (clang warns when it would dangle).
#if defined(__clang__)
#define OBJC_LIFETIME_BOUND [[clang::lifetimebound]]
#else
#define OBJC_LIFETIME_BOUND
#endif

struct AdoptTag {
    explicit AdoptTag() = default;
};
inline constexpr AdoptTag adoptTag {};

template<class T>
class Ref {
public:
    using element_type = T;

    constexpr Ref() noexcept = default;
    constexpr Ref(std::nullptr_t) noexcept { }
    Ref(T* object) noexcept : m_ptr(object) { retainIfNeeded(m_ptr); }
    Ref(T* object, AdoptTag) noexcept : m_ptr(object) { }
    Ref(const Ref& other) noexcept : Ref(other.m_ptr) { }
    Ref(Ref&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) { }
    template<class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) noexcept : Ref(other.get()) { }
    template<class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(Ref<U>&& other) noexcept : m_ptr(other.leakRef()) { }

    ~Ref() { releaseIfNeeded(m_ptr); }

    // The new value is in place before the old one is released, so code run by
    // the old object's destruction already sees the new value.
    Ref& operator=(Ref other) noexcept
    {
        std::swap(m_ptr, other.m_ptr);
        return *this;
    }
    Ref& operator=(std::nullptr_t) noexcept
    {
        releaseIfNeeded(std::exchange(m_ptr, nullptr));
        return *this;
    }

    T* get() const noexcept OBJC_LIFETIME_BOUND { return m_ptr; }
    T* operator->() const noexcept { return m_ptr; }
    T& operator*() const noexcept OBJC_LIFETIME_BOUND { return *m_ptr; }
    operator T*() const noexcept OBJC_LIFETIME_BOUND { return m_ptr; }

    // Gives up ownership without releasing: the caller now owns one count.
    [[nodiscard]] T* leakRef() noexcept { return std::exchange(m_ptr, nullptr); }

private:
    static void retainIfNeeded(T* object)
    {
        if (object)
            object->retain();
    }
    static void releaseIfNeeded(T* object)
    {
        if (object)
            object->release();
    }

    T* m_ptr { nullptr };
};

// Takes over the first count of a newly created object.
template<class T>
Ref<T> adopt(T* object) noexcept
{
    return Ref<T>(object, adoptTag);
}

// Creates an object; its constructor is the init body. An NSObject class
// made here declares itself with OBJC_CLASS (a class without it would take
// its parent's name); debug builds check its registration against the C++
// class at its first creation.
template<class T, class... Args>
Ref<T> make(Args&&... args)
{
    if constexpr (requires { typename T::Self; })
        static_assert(std::is_same_v<typename T::Self, T>, "a class made with make<T>() declares itself with OBJC_CLASS(T, ...)");
    Ref<T> object = adopt(new T(std::forward<Args>(args)...));
#ifndef NDEBUG
    if constexpr (requires { T::objc_verifyInstance(object.get()); })
        T::objc_verifyInstance(object.get());
#endif
    return object;
}

// Hands a reference over to a type the caller knows the object has
// (typed copy() wrappers over copyWithZone(), for example).
template<class T, class U>
Ref<T> static_ref_cast(Ref<U>&& reference) noexcept
{
    return adopt(static_cast<T*>(reference.leakRef()));
}

template<class T>
struct std::hash<Ref<T>> {
    size_t operator()(const Ref<T>& ref) const noexcept { return std::hash<T*>()(ref.get()); }
};
