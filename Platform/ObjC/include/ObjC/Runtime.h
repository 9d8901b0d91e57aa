// Runtime.h: dynamic sends, method tables, associated objects and
// @synchronized.
#pragma once

#include <ObjC/NSObject.h>

#include <array>
#include <cassert>
#include <mutex>
#include <utility>
#include <vector>

// Sends a selector through the receiver's method table (then its forwarding
// target). Nil receivers answer nil; unknown selectors throw
// NSInvalidArgumentException.
Ref<NSObject> objc_msgSend(NSObject* receiver, SEL selector, NSObject* argument1 = nullptr, NSObject* argument2 = nullptr);

// Sends a class method through the class's class-method table (inherited
// along the superclass chain). Nil receivers answer nil; unknown selectors
// and methods without a dynamic implementation throw
// NSInvalidArgumentException. Every class answers `alloc`.
Ref<NSObject> objc_msgSendClass(Class receiver, SEL selector, NSObject* argument1 = nullptr, NSObject* argument2 = nullptr);

// `typed` carries the type encoding (and a typed function, when copied from
// another entry) of the new method.
inline bool class_addMethod(Class cls, SEL selector, IMP implementation, ObjCTypedImplementation typed = {}) { return cls->addMethod(selector, std::move(implementation), typed); }
// Adds a class method to the class's own class-method table; false when it
// already has one for the selector.
inline bool class_addClassMethod(Class cls, SEL selector, ClassIMP implementation, ObjCTypedImplementation typed = {}) { return cls->addClassMethod(selector, std::move(implementation), typed); }
inline IMP class_replaceMethod(Class cls, SEL selector, IMP implementation) { return cls->replaceMethod(selector, std::move(implementation)); }
inline bool class_respondsToSelector(Class cls, SEL selector) { return cls && cls->instancesRespondToSelector(selector); }
bool class_conformsToProtocol(Class cls, const Protocol* protocol);
inline const char* protocol_getName(const Protocol* protocol) { return protocol ? protocol->name() : "nil"; }
inline bool protocol_conformsToProtocol(const Protocol* protocol, const Protocol* other) { return protocol && other && protocol->conformsTo(other); }
inline Class class_getSuperclass(Class cls) { return cls ? cls->superclass() : nullptr; }
// Every registered class, in no particular order.
std::vector<Class> objc_copyClassList();
// Fills `buffer` with up to `bufferCount` registered classes and returns the
// number of registered classes (buffer may be null to count them).
int objc_getClassList(Class* buffer, int bufferCount);

// The protocols the class itself adopts (not those of its superclasses).
inline std::vector<const Protocol*> class_copyProtocolList(Class cls) { return cls ? cls->protocols() : std::vector<const Protocol*> {}; }

// MARK: - Methods

// A handle on one method table entry, for swizzling: valid for the process.
// Changing its implementation changes what objc_msgSend (and so
// performSelector) calls for every class that inherits the entry.
using Method = ObjCMethod*;

// The entry of the class or of its nearest superclass that has one; null
// when no class in the chain has the selector.
inline Method class_getInstanceMethod(Class cls, SEL selector) { return cls && selector ? cls->methodEntry(selector) : nullptr; }
SEL method_getName(Method method);
// Empty for entries that mark a statically called method (an overridden
// optional method, see OBJC_METHOD_SELECTORS)
// and for class methods.
IMP method_getImplementation(Method method);
// Returns the implementation it replaced.
IMP method_setImplementation(Method method, IMP implementation);
// The dynamic implementation of a class method (class_getClassMethod);
// empty when it has none.
ClassIMP method_getClassImplementation(Method method);
// Returns the implementation it replaced; drops the typed implementation
// but keeps the type encoding.
ClassIMP method_setClassImplementation(Method method, ClassIMP implementation);
// Swaps every implementation of the two entries (dynamic, typed and class).
void method_exchangeImplementations(Method first, Method second);

// MARK: - Method entries from member functions

namespace objc_detail {

template<class T>
struct IsRef : std::false_type { };
template<class T>
struct IsRef<Ref<T>> : std::true_type {
    using Element = T;
};

template<class Parameter>
auto argumentAs(NSObject* object)
{
    using P = std::remove_cvref_t<Parameter>;
    if constexpr (std::is_pointer_v<P>)
        return dynamic_cast<P>(object);
    else {
        static_assert(IsRef<P>::value, "dynamically sent methods take objects");
        return P(dynamic_cast<typename IsRef<P>::Element*>(object));
    }
}

// The receiver of a method of class C. A table entry is only reached from
// instances of its class (an implementation exchanged into another class's
// hierarchy is a programming error, asserted).
template<class C>
C* receiverAs(NSObject* self)
{
    if constexpr (std::is_base_of_v<NSObject, std::remove_const_t<C>>) {
        assert(dynamic_cast<C*>(self) && "a method sent to an object of another class");
        return static_cast<C*>(self);
    } else
        return dynamic_cast<C*>(self);
}

// A dynamic send of a member function taking up to two objects.
template<auto Method, class C, class R, class... Parameters>
Ref<NSObject> sendObjects(NSObject* self, SEL, NSObject* argument1, NSObject* argument2)
{
    static_assert(sizeof...(Parameters) <= 2, "dynamic sends carry at most two objects");
    C* target = receiverAs<C>(self);
    std::array<NSObject*, 2> arguments { argument1, argument2 };
    return [&]<size_t... I>(std::index_sequence<I...>) -> Ref<NSObject> {
        if constexpr (std::is_void_v<R>) {
            (target->*Method)(argumentAs<Parameters>(arguments[I])...);
            return nullptr;
        } else
            return Ref<NSObject>((target->*Method)(argumentAs<Parameters>(arguments[I])...));
    }(std::index_sequence_for<Parameters...>());
}

template<auto Method, class C, class R, class... P>
ObjCSendFunction sendFunctionFor(R (C::*)(P...)) { return &sendObjects<Method, C, R, P...>; }
template<auto Method, class C, class R, class... P>
ObjCSendFunction sendFunctionFor(R (C::*)(P...) const) { return &sendObjects<Method, const C, R, P...>; }

template<auto Method>
ObjCSendFunction sendFunction() { return sendFunctionFor<Method>(Method); }


}

// MARK: - Associated objects

enum objc_AssociationPolicy {
    OBJC_ASSOCIATION_ASSIGN = 0,
    OBJC_ASSOCIATION_RETAIN_NONATOMIC = 1,
    OBJC_ASSOCIATION_COPY_NONATOMIC = 3,
    OBJC_ASSOCIATION_RETAIN = 01401,
    OBJC_ASSOCIATION_COPY = 01403,
};

// Keys are addresses (usually of a static variable). ASSIGN keeps a plain
// pointer, RETAIN a strong reference, COPY a copy; the values go when the
// object is destroyed.
void objc_setAssociatedObject(const NSObject* object, const void* key, NSObject* value, objc_AssociationPolicy policy);
Ref<NSObject> objc_getAssociatedObject(const NSObject* object, const void* key);
void objc_removeAssociatedObjects(const NSObject* object);

// MARK: - @synchronized

// A recursive lock per object, kept in a side table while the object lives.
void objc_sync_enter(const NSObject* object);
void objc_sync_exit(const NSObject* object);

class ObjCSynchronizedScope {
public:
    explicit ObjCSynchronizedScope(const NSObject* object) : m_object(object) { objc_sync_enter(m_object); }
    ~ObjCSynchronizedScope() { objc_sync_exit(m_object); }
    ObjCSynchronizedScope(const ObjCSynchronizedScope&) = delete;
    ObjCSynchronizedScope& operator=(const ObjCSynchronizedScope&) = delete;

private:
    Ref<const NSObject> m_object;
};

// @synchronized (object) { ... }  ->  OBJC_SYNCHRONIZED(object) { ... }
#define OBJC_SYNCHRONIZED_CONCAT2(a, b) a##b
#define OBJC_SYNCHRONIZED_CONCAT(a, b) OBJC_SYNCHRONIZED_CONCAT2(a, b)
#define OBJC_SYNCHRONIZED(object) \
    if (ObjCSynchronizedScope OBJC_SYNCHRONIZED_CONCAT(objcSynchronized_, __LINE__) { object }; true)
