// NSObject.h: the root class and the runtime's class, protocol and method
// metadata. See docs/CONVENTIONS.md for how classes are written.
#pragma once

#include <ObjC/Ref.h>
#include <ObjC/Selector.h>
#include <ObjC/Types.h>
#include <ObjC/Weak.h>

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <tuple>
#include <type_traits>
#include <vector>

class NSObject;
class NSString;
class NSDictionary;
class ObjCClass;
struct ObjCMethodCache;
class Protocol;
struct ObjCMethod;
struct ObjCPropertyDeclaration;

using Class = const ObjCClass*;
using id = NSObject*;

// Memory for an object of `size` bytes, and its return with the size of the
// object's class (no more than was asked for). Throws std::bad_alloc.
void* objc_allocateObjectMemory(size_t size);
void objc_freeObjectMemory(void* memory, size_t size) noexcept;

// A dynamically called method: self, the selector and up to two object
// arguments; the result is nil for methods that return nothing.
using IMP = std::function<Ref<NSObject>(NSObject* self, SEL cmd, NSObject* arg1, NSObject* arg2)>;
// The same for a class method: the receiver is the class.
using ClassIMP = std::function<Ref<NSObject>(Class self, SEL cmd, NSObject* arg1, NSObject* arg2)>;
// A dynamically sendable implementation made at compile time (typed method
// entries): objc_msgSend calls it without a std::function.
using ObjCSendFunction = Ref<NSObject> (*)(NSObject* self, SEL cmd, NSObject* arg1, NSObject* arg2);

// Key-value coding entry of a declared property (see OBJC_PROPERTY).
struct ObjCPropertyEntry {
    const char* name;
    Ref<NSObject> (*get)(const NSObject* self);
    void (*set)(NSObject* self, NSObject* value); // null for read-only
    // Attributes, accessor methods and backing variable of a property made
    // by OBJC_PROPERTY_ENTRY (ObjC/Reflection.h); null for entries that
    // serve key-value coding only.
    const ObjCPropertyDeclaration* declaration { nullptr };
};

// A typed implementation R (*)(NSObject* or Class, SEL, arguments...) and
// its type encoding (see ObjC/Reflection.h).
struct ObjCTypedImplementation {
    void (*function)() { nullptr };
    const char* types { nullptr };
};

// A method table entry. An entry without an implementation marks a method
// that is called statically (an optional protocol method overridden in C++):
// respondsToSelector: is true for it, but it cannot be sent dynamically.
struct ObjCMethodEntry {
    const char* selector;
    IMP implementation;
    ObjCTypedImplementation typed {};
    // Class methods only: the dynamically sendable implementation
    // (objc_msgSendClass).
    ClassIMP classImplementation {};
    // The same as `implementation`, when it was made at compile time.
    ObjCSendFunction send { nullptr };
};

// An instance variable: a data member (see OBJC_IVAR_ENTRY).
struct ObjCIvarEntry {
    const char* name { nullptr };
    const char* typeEncoding { nullptr };
    ptrdiff_t offset { 0 }; // from the object's NSObject address
    size_t size { 0 };
    // Object variables only.
    Ref<NSObject> (*getObject)(const NSObject* object) { nullptr };
    void (*setObject)(NSObject* object, NSObject* value, const char* name) { nullptr };
};

// Fields left out of OBJC_REGISTER_CLASS are empty. The superclass and the
// adopted protocols come from the class's OBJC_CLASS.
struct ObjCClassDescription {
    std::initializer_list<ObjCMethodEntry> methods {};
    std::initializer_list<ObjCPropertyEntry> properties {};
    std::initializer_list<ObjCMethodEntry> classMethods {};
    std::initializer_list<ObjCIvarEntry> ivars {};
};

class NSObjectProtocol;
namespace objc_detail {
template<class... T>
struct TypeList { };
}

class NSObject {
public:
    using Self = NSObject;
    using objc_adopted = objc_detail::TypeList<NSObjectProtocol>;

    NSObject() = default;
    NSObject(const NSObject&) = delete;
    NSObject& operator=(const NSObject&) = delete;

    // Objects' memory comes from pages of small blocks owned by threads
    // (ObjectMemory.cpp); a block goes back with the size of the object's
    // class, which may be less than was asked for it.
    static void* operator new(size_t size) { return objc_allocateObjectMemory(size); }
    static void operator delete(void* memory, size_t size) noexcept { objc_freeObjectMemory(memory, size); }

    // Reference counting. A new object starts at one (see Ref.h). Retains and
    // releases made while the object is being destroyed (by its destructor
    // or code it calls) are allowed and neither revive nor destroy it again.
    virtual void retain() const;
    virtual void release() const;
    // Retains unless the object is already being destroyed.
    virtual bool tryRetain() const;
    NSUInteger retainCount() const { return m_retainCount.load(std::memory_order_relaxed) & ~kDeallocating; }

    static Class classObject();
    virtual Class getClass() const { return classObject(); }
    static void objc_verifyInstance(const NSObject*) { }
    bool isKindOfClass(Class cls) const;
    bool isMemberOfClass(Class cls) const { return getClass() == cls; }
    bool conformsToProtocol(const Protocol* protocol) const;
    virtual bool respondsToSelector(SEL selector) const;
    // Where a message this object has no method for goes instead (nil: nowhere).
    virtual Ref<NSObject> forwardingTargetForSelector(SEL selector) const { return nullptr; }

    // Dynamic sends through the method table; an unknown selector throws
    // NSInvalidArgumentException.
    Ref<NSObject> performSelector(SEL selector);
    Ref<NSObject> performSelector(SEL selector, NSObject* object);
    Ref<NSObject> performSelector(SEL selector, NSObject* object1, NSObject* object2);

    // Identity by default; value classes override both together.
    virtual bool isEqual(const NSObject* other) const { return this == other; }
    virtual NSUInteger hash() const;
    virtual Ref<NSString> description() const;
    virtual Ref<NSString> debugDescription() const;

    // copy and mutableCopy call the NSCopying and NSMutableCopying methods,
    // which throw NSInvalidArgumentException unless a class implements them.
    Ref<NSObject> copy() const { return copyWithZone(); }
    Ref<NSObject> mutableCopy() const { return mutableCopyWithZone(); }
    virtual Ref<NSObject> copyWithZone() const;
    virtual Ref<NSObject> mutableCopyWithZone() const;

    // Key-value coding: declared properties (OBJC_PROPERTY) and dotted paths.
    virtual Ref<NSObject> valueForKey(NSString* key) const;
    virtual void setValueForKey(NSObject* value, NSString* key);
    Ref<NSObject> valueForKeyPath(NSString* keyPath) const;
    void setValueForKeyPath(NSObject* value, NSString* keyPath);
    // Called for keys that have no property; the default throws
    // NSUndefinedKeyException.
    virtual Ref<NSObject> valueForUndefinedKey(NSString* key) const;
    virtual void setValueForUndefinedKey(NSObject* value, NSString* key);

    // Key-value observing (see NSKeyValueObserving.h for the options and the
    // change dictionary keys).
    void addObserver(NSObject* observer, NSString* keyPath, NSUInteger options, void* context);
    void removeObserver(NSObject* observer, NSString* keyPath, void* context);
    void removeObserver(NSObject* observer, NSString* keyPath);
    void willChangeValueForKey(NSString* key);
    void didChangeValueForKey(NSString* key);
    virtual void observeValueForKeyPath(NSString* keyPath, NSObject* object, NSDictionary* change, void* context);

    // Runtime internals; flags of side tables this object has entries in.
    enum SideTableFlag : uint32_t {
        HasAssociatedObjects = 1u << 0,
        HasSyncLock = 1u << 1,
        HasObservationInfo = 1u << 2,
    };
    bool hasSideTableFlag(SideTableFlag flag) const { return m_sideTableFlags.load(std::memory_order_acquire) & flag; }
    void setSideTableFlag(SideTableFlag flag) const { m_sideTableFlags.fetch_or(flag, std::memory_order_acq_rel); }
    void clearSideTableFlag(SideTableFlag flag) const { m_sideTableFlags.fetch_and(~flag, std::memory_order_acq_rel); }
    WeakBox* weakBox() const;
    // Whether the last count has gone and the object is being destroyed.
    bool isDeallocating() const { return m_retainCount.load(std::memory_order_relaxed) & kDeallocating; }

protected:
    // Side tables and a weak box are rare: objects without them leave
    // without a call.
    virtual ~NSObject()
    {
        if (m_sideTableFlags.load(std::memory_order_acquire) || m_weakBox.load(std::memory_order_relaxed))
            leaveSideTables();
    }
    // For release() overrides that destroy the object elsewhere: drops one
    // count and answers whether it was the last; the caller then owes
    // objc_destroyObject(this).
    bool dropReference() const;

private:
    void leaveSideTables() const;

    friend class WeakBox;
    friend struct ObjCRootMethods;
    friend void objc_destroyObject(const NSObject*);
    friend void objc_retainMany(const NSObject*, uint32_t);
    friend void objc_releaseMany(const NSObject*, uint32_t);
    friend void objc_sendDealloc(NSObject*, SEL, ObjCSendFunction);
    static constexpr uint32_t kDeallocating = 1u << 31;

    mutable std::atomic<uint32_t> m_retainCount { 1 };
    mutable std::atomic<uint32_t> m_sideTableFlags { 0 };
    mutable std::atomic<WeakBox*> m_weakBox { nullptr };
};

// Destroys an object whose last count has gone: clears its weak references,
// then runs its destructor. release() calls it. Once any class has a
// `dealloc` entry of its own (or the root's was replaced), destruction is
// sent as `dealloc` through the object's method table; the root's `dealloc`
// runs the destructor.
void objc_destroyObject(const NSObject* object);
// Takes `count` references at once, and gives back at once those of them
// that were never handed out (the last destroys the object): a reader that
// hands one object out many times pays one atomic operation, not one each.
// Only for objects whose class keeps the root's retain and release.
void objc_retainMany(const NSObject* object, uint32_t count);
void objc_releaseMany(const NSObject* object, uint32_t count);

// Class metadata: name, superclass, adopted protocols, a factory, a method
// table and the key-value coding entries.
class ObjCClass {
public:
    const char* name() const { return m_name; }
    Class superclass() const { return m_superclass; }
    bool isSubclassOfClass(Class other) const;
    bool conformsToProtocol(const Protocol* protocol) const;
    // A new instance made by the class's default initializer, or nil for
    // classes that have none: the class method `alloc`, which every class
    // inherits from the root.
    Ref<NSObject> createInstance() const;
    bool instancesRespondToSelector(SEL selector) const;
    const ObjCPropertyEntry* propertyNamed(const char* name) const;

    // Method table (thread-safe). The lookup walks the superclass chain; an
    // entry may hold no implementation (see ObjCMethodEntry).
    std::optional<IMP> methodForSelector(SEL selector) const;
    // The entry for the selector in this class or the nearest superclass
    // that has one (see Method in Runtime.h).
    ObjCMethod* methodEntry(SEL selector) const;
    // Adds to this class's own table; false when it already has the selector.
    bool addMethod(SEL selector, IMP implementation, ObjCTypedImplementation typed = {}) const;
    bool addClassMethod(SEL selector, ClassIMP implementation, ObjCTypedImplementation typed = {}) const;
    // Sets this class's own entry and returns the implementation it replaced
    // (the inherited one when the class had none of its own).
    IMP replaceMethod(SEL selector, IMP implementation) const;
    const std::vector<const Protocol*>& protocols() const { return m_protocols; }

    // Reflection (ObjC/Reflection.h). Class methods live in a table of
    // their own, inherited along the superclass chain like instance methods.
    ObjCMethod* classMethodEntry(SEL selector) const;
    const std::vector<ObjCPropertyEntry>& properties() const { return m_properties; }
    const std::vector<ObjCIvarEntry>& ivars() const { return m_ivars; }

    // What the class's C++ type says of it (see OBJC_REGISTER_CLASS).
    struct Declaration {
        std::vector<const Protocol*> protocols;
        // Optional methods the class itself overrides: statically
        // implemented entries (respondsToSelector: is true for them).
        std::vector<const char*> overriddenOptionalMethods;
        // Whether an object's C++ class derives from this class's (null for
        // classes without a C++ class of their own).
        bool (*isInstance)(const NSObject*) { nullptr };
    };
    ObjCClass(const char* name, Class superclass, std::function<Ref<NSObject>()> factory, Declaration declaration, const ObjCClassDescription& description);
    ObjCClass(const ObjCClass&) = delete;
    ObjCClass& operator=(const ObjCClass&) = delete;

private:
    friend struct ObjCRootMethods;
    struct MethodTable;
    const char* m_name;
    Class m_superclass;
    std::function<Ref<NSObject>()> m_factory;
    std::vector<const Protocol*> m_protocols;
    std::vector<ObjCPropertyEntry> m_properties;
    MethodTable* m_methods; // lives for the process, as the class does
    MethodTable* m_classMethods;
    std::vector<ObjCIvarEntry> m_ivars;
    bool (*m_isInstance)(const NSObject*);
    mutable std::atomic<bool> m_instanceVerified { false };
    // Lookups of this class's chain (MethodTables.cpp), lock-free.
    mutable std::atomic<ObjCMethodCache*> m_methodCache { nullptr };
    friend ObjCMethod* objc_lookUpMethodSlowly(Class, SEL, uint64_t);
    friend struct ObjCMethodCacheAccess;
    friend void objc_verifyInstance(Class, const NSObject*);
};

class Protocol {
public:
    // `isAdoptedBy` tells whether an object's C++ class derives from the
    // protocol's (null for protocols that only name a conformance).
    Protocol(const char* name, std::vector<const Protocol*> parents, bool (*isAdoptedBy)(const NSObject*) = nullptr)
        : m_name(name)
        , m_parents(std::move(parents))
        , m_isAdoptedBy(isAdoptedBy)
    {
    }
    const char* name() const { return m_name; }
    bool conformsTo(const Protocol* other) const;
    bool (*isAdoptedBy() const)(const NSObject*) { return m_isAdoptedBy; }
    // Whether the protocol or one of its parents declares the selector
    // (the methods listed with OBJC_METHOD_SELECTORS).
    bool declaresSelector(SEL selector) const;
    // Called once, at start, by OBJC_METHOD_SELECTORS.
    void addDeclaredSelectors(std::vector<SEL> selectors) const;

private:
    const char* m_name;
    std::vector<const Protocol*> m_parents;
    bool (*m_isAdoptedBy)(const NSObject*);
    mutable std::atomic<std::vector<SEL>*> m_declaredSelectors { nullptr };
};

// Registers a class (once; the result lives for the process). Registering a
// name twice is a programming error. OBJC_REGISTER_CLASS calls it.
Class objc_registerClass(const char* name, Class superclass, std::function<Ref<NSObject>()> factory, ObjCClass::Declaration declaration, const ObjCClassDescription& description);
const Protocol* objc_registerProtocol(const char* name, std::vector<const Protocol*> parents, bool (*isAdoptedBy)(const NSObject*) = nullptr);
// Debug builds, at the first creation of each class (make<T>()): checks that
// the registered superclass chain and protocols agree with the object's C++
// class, and aborts with the disagreement otherwise.
void objc_verifyInstance(Class cls, const NSObject* object);
Class objc_getClass(const char* name);
const Protocol* objc_getProtocol(const char* name);
inline Class object_getClass(const NSObject* object) { return object ? object->getClass() : nullptr; }
inline const char* class_getName(Class cls) { return cls ? cls->name() : "nil"; }

// Downcasts. dyn_cast where the object may be of another class: the object
// as a T, or null. cast where it cannot be (asserted in debug builds). A
// temporary Ref stays a Ref, so the object outlives the statement.
template<class T>
T* dyn_cast(NSObject* object) { return dynamic_cast<T*>(object); }
template<class T>
const T* dyn_cast(const NSObject* object) { return dynamic_cast<const T*>(object); }
// From a protocol interface to the object (or another interface) it is.
template<class T, class P>
    requires(!std::is_base_of_v<NSObject, P>)
const T* dyn_cast(const P* interface)
{
    return dynamic_cast<const T*>(interface);
}
template<class T, class P>
    requires(!std::is_base_of_v<NSObject, P>)
T* dyn_cast(P* interface)
{
    return dynamic_cast<T*>(interface);
}
template<class T, class U>
Ref<T> dyn_cast(Ref<U>&& object)
{
    T* result = dynamic_cast<T*>(object.get());
    if (!result)
        return nullptr;
    (void)object.leakRef();
    return adopt(result);
}

template<class T>
T* cast(NSObject* object)
{
    static_assert(std::is_base_of_v<NSObject, T>, "cast<T> is for classes; protocols are reached with dyn_cast or Id<P>");
    assert((!object || dynamic_cast<T*>(object)) && "cast<T> of an object of another class");
    return static_cast<T*>(object);
}
template<class T>
const T* cast(const NSObject* object)
{
    static_assert(std::is_base_of_v<NSObject, T>, "cast<T> is for classes; protocols are reached with dyn_cast or Id<P>");
    assert((!object || dynamic_cast<const T*>(object)) && "cast<T> of an object of another class");
    return static_cast<const T*>(object);
}
template<class T, class U>
Ref<T> cast(Ref<U>&& object)
{
    return adopt(cast<T>(static_cast<NSObject*>(object.leakRef())));
}

// MARK: - Declaring classes and protocols
//
// A class states each fact once, in C++ where it can, and the macros check
// the rest at compile time:
//
//   class HVFeedController : public NSObject, public UIScrollViewDelegate {
//       OBJC_CLASS(HVFeedController, NSObject, UIScrollViewDelegate)
//   public:
//       void scrollViewDidScroll(UIScrollView*) override;
//   };
//   OBJC_REGISTER_CLASS(HVFeedController)          // in the .cpp
//
// OBJC_CLASS names the class, its superclass and the protocols it adopts;
// the registration takes them from there and checks that the superclass and
// every protocol are bases of the C++ class. Optional methods are virtuals
// with a default body; those whose presence the platform asks about
// (respondsToSelector:) are declared once, next to the protocol or class that
// declares them, with OBJC_METHOD_SELECTORS, and a class answers YES exactly
// for those it overrides in C++.

namespace objc_detail {

template<class T>
std::function<Ref<NSObject>()> factoryFor()
{
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
        return [] { return Ref<NSObject>(make<T>()); };
    else
        return nullptr;
}

// The class a member function pointer names and the number of its
// parameters.
template<class M>
struct MemberOf;
template<class C, class R, class... A>
struct MemberOf<R (C::*)(A...)> {
    using Class = C;
    static constexpr size_t arity = sizeof...(A);
};
template<class C, class R, class... A>
struct MemberOf<R (C::*)(A...) const> : MemberOf<R (C::*)(A...)> { };
template<class C, class R, class... A>
struct MemberOf<R (C::*)(A...) noexcept> : MemberOf<R (C::*)(A...)> { };
template<class C, class R, class... A>
struct MemberOf<R (C::*)(A...) const noexcept> : MemberOf<R (C::*)(A...)> { };

template<class F>
struct SignatureArity;
template<class R, class... A>
struct SignatureArity<R(A...)> {
    static constexpr size_t value = sizeof...(A);
};
template<class R, class... A>
struct SignatureArity<R(A...) const> : SignatureArity<R(A...)> { };

// For an overloaded member: the class whose member of that signature name
// lookup finds.
template<class Signature, class C>
C* declaringClassOf(Signature C::*);

// Whether the member that name lookup finds in T is declared by T itself.
template<class T, class M>
constexpr bool isOwnMember(M)
{
    return std::is_same_v<typename MemberOf<M>::Class, T>;
}

// Reached only when a selector does not fit its member function.
void selector_does_not_fit_the_member_function();

// One parameter per colon, but for the zone of "...WithZone:", which C++
// methods leave out (copyWithZone() is copyWithZone:).
constexpr size_t selectorParameterCount(const char* selector)
{
    size_t colons = 0;
    size_t length = 0;
    for (const char* c = selector; *c; ++c, ++length)
        colons += *c == ':';
    constexpr const char zoneSuffix[] = "WithZone:";
    constexpr size_t zoneSuffixLength = sizeof zoneSuffix - 1;
    if (length >= zoneSuffixLength) {
        bool endsWithZone = true;
        for (size_t i = 0; i < zoneSuffixLength; ++i)
            endsWithZone = endsWithZone && selector[length - zoneSuffixLength + i] == zoneSuffix[i];
        if (endsWithZone)
            --colons;
    }
    return colons;
}

// A selector has one colon per parameter, and the member function is named
// by its first keywords joined in camel case, at least the first
// ("setValue:forKey:" -> setValue or setValueForKey), possibly with a
// trailing underscore (C++ keywords).
consteval bool selectorFitsMember(const char* selector, const char* member, size_t arity)
{
    if (selectorParameterCount(selector) != arity)
        return false;
    size_t memberLength = 0;
    while (member[memberLength])
        ++memberLength;
    if (memberLength && member[memberLength - 1] == '_')
        --memberLength;
    size_t m = 0;
    bool capitalize = false;
    for (const char* c = selector; *c; ++c) {
        if (*c == ':') {
            if (m == memberLength)
                return true; // the member ends at a keyword's end
            capitalize = true;
            continue;
        }
        char expected = capitalize && *c >= 'a' && *c <= 'z' ? char(*c - 'a' + 'A') : *c;
        capitalize = false;
        if (m >= memberLength || member[m] != expected)
            return false;
        ++m;
    }
    return m == memberLength;
}

consteval const char* checkedSelector(const char* selector, const char* member, size_t arity)
{
    if (!selectorFitsMember(selector, member, arity))
        selector_does_not_fit_the_member_function();
    return selector;
}

// A selector written as a template argument (objc_method<&C::m, "sel:">()):
// the text lives for the process, and its parameters are counted at compile
// time.
template<size_t N>
struct SelectorName {
    consteval SelectorName(const char (&selector)[N])
    {
        for (size_t i = 0; i < N; ++i)
            text[i] = selector[i];
    }
    char text[N] {};
};

// One optional method: its selector and whether a class T declares the
// member itself (isOwnedBy(static_cast<T*>(nullptr))).
template<class Detector>
struct OptionalMethod {
    const char* selector;
    Detector isOwnedBy;
};
template<class Detector>
constexpr OptionalMethod<Detector> optionalMethod(const char* selector, Detector detector)
{
    return { selector, detector };
}

// Specialised by OBJC_METHOD_SELECTORS for a protocol or class.
template<class Declarer>
struct OptionalMethods;

// A protocol learns the selectors it declares (Protocol::declaresSelector).
template<class Declarer, class Methods>
bool addDeclaredSelectors(const Methods& methods)
{
    if constexpr (requires { Declarer::protocolObject(); }) {
        std::apply([](const auto&... method) { Declarer::protocolObject()->addDeclaredSelectors({ sel_registerName(method.selector)... }); }, methods);
    }
    return true;
}

template<class T, class Declarer>
void addOwnOptionalMethods(std::vector<const char*>& selectors)
{
    if constexpr (requires { OptionalMethods<Declarer>::methods; }) {
        std::apply([&](const auto&... method) {
            ((method.isOwnedBy(static_cast<T*>(nullptr)) ? selectors.push_back(method.selector) : void()), ...);
        }, OptionalMethods<Declarer>::methods);
    }
}

template<class T, class... Protocols>
void addOptionalMethodsOfProtocols(TypeList<Protocols...>, std::vector<const char*>& selectors);

template<class T, class P>
void addOptionalMethodsOfProtocol(std::vector<const char*>& selectors)
{
    addOwnOptionalMethods<T, P>(selectors);
    addOptionalMethodsOfProtocols<T>(typename P::objc_parents {}, selectors);
}

template<class T, class... Protocols>
void addOptionalMethodsOfProtocols(TypeList<Protocols...>, std::vector<const char*>& selectors)
{
    (addOptionalMethodsOfProtocol<T, Protocols>(selectors), ...);
}

// The optional methods of C (T or one of its superclasses) and of every
// protocol C adopts that T declares itself.
template<class T, class C>
void addOptionalMethodsOfClass(std::vector<const char*>& selectors)
{
    if constexpr (!std::is_same_v<C, T>)
        addOwnOptionalMethods<T, C>(selectors);
    addOptionalMethodsOfProtocols<T>(typename C::objc_adopted {}, selectors);
    if constexpr (!std::is_same_v<C, NSObject>)
        addOptionalMethodsOfClass<T, typename C::super>(selectors);
}

template<class T, class... Protocols>
constexpr bool derivesFromAll(TypeList<Protocols...>)
{
    return (std::is_base_of_v<Protocols, T> && ...);
}

template<class... Protocols>
std::vector<const Protocol*> protocolObjects(TypeList<Protocols...>)
{
    return { Protocols::protocolObject()... };
}

template<class T>
bool isInstance(const NSObject* object)
{
    return dynamic_cast<const T*>(object);
}

template<class T>
Class registerClass(const char* name, const ObjCClassDescription& description)
{
    using Super = typename T::super;
    static_assert(std::is_same_v<typename T::Self, T>, "OBJC_CLASS names the class it stands in");
    static_assert(std::is_base_of_v<Super, T> && !std::is_same_v<Super, T>, "the superclass named by OBJC_CLASS is a base of the class");
    static_assert(std::is_same_v<typename Super::Self, Super>, "the superclass declares itself with OBJC_CLASS");
    static_assert(derivesFromAll<T>(typename T::objc_adopted {}), "a class derives from every protocol its OBJC_CLASS names");
    ObjCClass::Declaration declaration;
    declaration.protocols = protocolObjects(typename T::objc_adopted {});
    addOptionalMethodsOfClass<T, T>(declaration.overriddenOptionalMethods);
    declaration.isInstance = &isInstance<T>;
    return objc_registerClass(name, Super::classObject(), factoryFor<T>(), std::move(declaration), description);
}

template<class P>
bool isAdoptedBy(const NSObject* object)
{
    return dynamic_cast<const P*>(object);
}

template<class P, class... Parents>
const Protocol* registerProtocol(const char* name)
{
    static_assert(((std::is_same_v<Parents, NSObjectProtocol> || std::is_base_of_v<Parents, P>) && ...),
        "a protocol derives from the protocols its OBJC_PROTOCOL names");
    return objc_registerProtocol(name, { Parents::protocolObject()... }, &isAdoptedBy<P>);
}

}

// In a class body: OBJC_CLASS(Name, Superclass, AdoptedProtocols...).
#define OBJC_CLASS(Name, Superclass, ...)                                                           \
public:                                                                                             \
    using super = Superclass;                                                                       \
    using Self = Name;                                                                              \
    using objc_adopted = ::objc_detail::TypeList<__VA_ARGS__>;                                      \
    static Class classObject();                                                                     \
    /* Set by classObject() once registered: read without a call or a guard. */                    \
    inline static std::atomic<Class> objc_registeredClass { nullptr };                              \
    Class getClass() const override                                                                 \
    {                                                                                               \
        Class cls = objc_registeredClass.load(std::memory_order_acquire);                           \
        return cls ? cls : classObject();                                                           \
    }                                                                                               \
    static void objc_verifyInstance(const NSObject* object) { ::objc_verifyInstance(classObject(), object); } \
                                                                                                    \
private:

// In the class's .cpp: registers the class under its name, with optional
// designated fields of ObjCClassDescription:
//   OBJC_REGISTER_CLASS(Feed, .methods = { objc_method<&Feed::reload, "reload:">() })
#define OBJC_REGISTER_CLASS(Name, ...)                                                              \
    Class Name::classObject()                                                                       \
    {                                                                                               \
        if (Class cls = objc_registeredClass.load(std::memory_order_acquire))                       \
            return cls;                                                                             \
        static const Class cls = ::objc_detail::registerClass<Name>(#Name, ObjCClassDescription { __VA_ARGS__ }); \
        objc_registeredClass.store(cls, std::memory_order_release);                                 \
        return cls;                                                                                 \
    }                                                                                               \
    [[maybe_unused]] static const Class objcClassRegistration_##Name = Name::classObject();

// In a protocol's body: OBJC_PROTOCOL(UITableViewDelegate, UIScrollViewDelegate).
// The parents are bases of the C++ class (NSObjectProtocol excepted).
// OBJC_PROTOCOL_NAMED gives the protocol a name other than the C++ class's
// (a protocol and a class of the same name).
#define OBJC_PROTOCOL(Name, ...) OBJC_PROTOCOL_NAMED(Name, #Name __VA_OPT__(, ) __VA_ARGS__)
#define OBJC_PROTOCOL_NAMED(Name, ProtocolName, ...)                                                \
public:                                                                                             \
    using objc_parents = ::objc_detail::TypeList<__VA_ARGS__>;                                      \
    static const Protocol* protocolObject()                                                         \
    {                                                                                               \
        static const Protocol* protocol = ::objc_detail::registerProtocol<Name __VA_OPT__(, ) __VA_ARGS__>(ProtocolName); \
        return protocol;                                                                            \
    }                                                                                               \
    /* Registered at start, so that every protocol is known to checks. */                          \
    inline static const Protocol* const objc_protocolRegistration = protocolObject();               \
                                                                                                    \
private:

// After a protocol or class, the optional methods whose presence callers
// ask about, each as (member, "selector") or, for an overloaded member,
// (member, "selector", Signature):
//   OBJC_METHOD_SELECTORS(UIScrollViewDelegate,
//       (scrollViewDidScroll, "scrollViewDidScroll:"),
//       (scrollViewDidEndDragging, "scrollViewDidEndDragging:willDecelerate:"))
// The selector must fit the member (its first keyword, one colon per
// parameter), checked at compile time.
#define OBJC_METHOD_SELECTORS(Type, ...)                                                            \
    template<>                                                                                      \
    struct objc_detail::OptionalMethods<Type> {                                                     \
        static constexpr auto methods = std::make_tuple(OBJC_FOR_EACH_WITH(OBJC_METHOD_SELECTOR_ITEM_, Type, __VA_ARGS__)); \
        inline static const bool registered = ::objc_detail::addDeclaredSelectors<Type>(methods);  \
    };
#define OBJC_UNPAREN_(...) __VA_ARGS__
#define OBJC_CALL_(Macro, ...) Macro(__VA_ARGS__)
#define OBJC_PICK_FIRST_(first, ...) first
#define OBJC_METHOD_SELECTOR_ITEM_(Type, item) OBJC_CALL_(OBJC_METHOD_SELECTOR_ITEM_N_, Type, OBJC_UNPAREN_ item)
#define OBJC_METHOD_SELECTOR_ITEM_N_(Type, member, selector, ...) \
    OBJC_PICK_FIRST_(__VA_OPT__(OBJC_METHOD_SELECTOR_OVERLOAD_, ) OBJC_METHOD_SELECTOR_SINGLE_)(Type, member, selector __VA_OPT__(, ) __VA_ARGS__)
#define OBJC_METHOD_SELECTOR_SINGLE_(Type, member, selector)                                              \
    ::objc_detail::optionalMethod(                                                                  \
        ::objc_detail::checkedSelector(selector, #member, ::objc_detail::MemberOf<decltype(&Type::member)>::arity), \
        [](auto* tag) {                                                                             \
            using T = std::remove_pointer_t<decltype(tag)>;                                         \
            return ::objc_detail::isOwnMember<T>(&T::member);                                       \
        })
#define OBJC_METHOD_SELECTOR_OVERLOAD_(Type, member, selector, ...)                                       \
    ::objc_detail::optionalMethod(                                                                  \
        ::objc_detail::checkedSelector(selector, #member,                                           \
            (static_cast<void>(sizeof(::objc_detail::declaringClassOf<__VA_ARGS__>(&Type::member))), ::objc_detail::SignatureArity<__VA_ARGS__>::value)), \
        [](auto* tag) {                                                                             \
            using T = std::remove_pointer_t<decltype(tag)>;                                         \
            if constexpr (requires { ::objc_detail::declaringClassOf<__VA_ARGS__>(&T::member); })   \
                return std::is_same_v<decltype(::objc_detail::declaringClassOf<__VA_ARGS__>(&T::member)), T*>; \
            else                                                                                    \
                return false;                                                                       \
        })

// OBJC_FOR_EACH_WITH(F, x, a, b, c) -> F(x, a), F(x, b), F(x, c)  (up to 48 arguments)
#define OBJC_FE_1(F, x, a) F(x, a)
#define OBJC_FE_2(F, x, a, ...) F(x, a), OBJC_FE_1(F, x, __VA_ARGS__)
#define OBJC_FE_3(F, x, a, ...) F(x, a), OBJC_FE_2(F, x, __VA_ARGS__)
#define OBJC_FE_4(F, x, a, ...) F(x, a), OBJC_FE_3(F, x, __VA_ARGS__)
#define OBJC_FE_5(F, x, a, ...) F(x, a), OBJC_FE_4(F, x, __VA_ARGS__)
#define OBJC_FE_6(F, x, a, ...) F(x, a), OBJC_FE_5(F, x, __VA_ARGS__)
#define OBJC_FE_7(F, x, a, ...) F(x, a), OBJC_FE_6(F, x, __VA_ARGS__)
#define OBJC_FE_8(F, x, a, ...) F(x, a), OBJC_FE_7(F, x, __VA_ARGS__)
#define OBJC_FE_9(F, x, a, ...) F(x, a), OBJC_FE_8(F, x, __VA_ARGS__)
#define OBJC_FE_10(F, x, a, ...) F(x, a), OBJC_FE_9(F, x, __VA_ARGS__)
#define OBJC_FE_11(F, x, a, ...) F(x, a), OBJC_FE_10(F, x, __VA_ARGS__)
#define OBJC_FE_12(F, x, a, ...) F(x, a), OBJC_FE_11(F, x, __VA_ARGS__)
#define OBJC_FE_13(F, x, a, ...) F(x, a), OBJC_FE_12(F, x, __VA_ARGS__)
#define OBJC_FE_14(F, x, a, ...) F(x, a), OBJC_FE_13(F, x, __VA_ARGS__)
#define OBJC_FE_15(F, x, a, ...) F(x, a), OBJC_FE_14(F, x, __VA_ARGS__)
#define OBJC_FE_16(F, x, a, ...) F(x, a), OBJC_FE_15(F, x, __VA_ARGS__)
#define OBJC_FE_17(F, x, a, ...) F(x, a), OBJC_FE_16(F, x, __VA_ARGS__)
#define OBJC_FE_18(F, x, a, ...) F(x, a), OBJC_FE_17(F, x, __VA_ARGS__)
#define OBJC_FE_19(F, x, a, ...) F(x, a), OBJC_FE_18(F, x, __VA_ARGS__)
#define OBJC_FE_20(F, x, a, ...) F(x, a), OBJC_FE_19(F, x, __VA_ARGS__)
#define OBJC_FE_21(F, x, a, ...) F(x, a), OBJC_FE_20(F, x, __VA_ARGS__)
#define OBJC_FE_22(F, x, a, ...) F(x, a), OBJC_FE_21(F, x, __VA_ARGS__)
#define OBJC_FE_23(F, x, a, ...) F(x, a), OBJC_FE_22(F, x, __VA_ARGS__)
#define OBJC_FE_24(F, x, a, ...) F(x, a), OBJC_FE_23(F, x, __VA_ARGS__)
#define OBJC_FE_25(F, x, a, ...) F(x, a), OBJC_FE_24(F, x, __VA_ARGS__)
#define OBJC_FE_26(F, x, a, ...) F(x, a), OBJC_FE_25(F, x, __VA_ARGS__)
#define OBJC_FE_27(F, x, a, ...) F(x, a), OBJC_FE_26(F, x, __VA_ARGS__)
#define OBJC_FE_28(F, x, a, ...) F(x, a), OBJC_FE_27(F, x, __VA_ARGS__)
#define OBJC_FE_29(F, x, a, ...) F(x, a), OBJC_FE_28(F, x, __VA_ARGS__)
#define OBJC_FE_30(F, x, a, ...) F(x, a), OBJC_FE_29(F, x, __VA_ARGS__)
#define OBJC_FE_31(F, x, a, ...) F(x, a), OBJC_FE_30(F, x, __VA_ARGS__)
#define OBJC_FE_32(F, x, a, ...) F(x, a), OBJC_FE_31(F, x, __VA_ARGS__)
#define OBJC_FE_33(F, x, a, ...) F(x, a), OBJC_FE_32(F, x, __VA_ARGS__)
#define OBJC_FE_34(F, x, a, ...) F(x, a), OBJC_FE_33(F, x, __VA_ARGS__)
#define OBJC_FE_35(F, x, a, ...) F(x, a), OBJC_FE_34(F, x, __VA_ARGS__)
#define OBJC_FE_36(F, x, a, ...) F(x, a), OBJC_FE_35(F, x, __VA_ARGS__)
#define OBJC_FE_37(F, x, a, ...) F(x, a), OBJC_FE_36(F, x, __VA_ARGS__)
#define OBJC_FE_38(F, x, a, ...) F(x, a), OBJC_FE_37(F, x, __VA_ARGS__)
#define OBJC_FE_39(F, x, a, ...) F(x, a), OBJC_FE_38(F, x, __VA_ARGS__)
#define OBJC_FE_40(F, x, a, ...) F(x, a), OBJC_FE_39(F, x, __VA_ARGS__)
#define OBJC_FE_41(F, x, a, ...) F(x, a), OBJC_FE_40(F, x, __VA_ARGS__)
#define OBJC_FE_42(F, x, a, ...) F(x, a), OBJC_FE_41(F, x, __VA_ARGS__)
#define OBJC_FE_43(F, x, a, ...) F(x, a), OBJC_FE_42(F, x, __VA_ARGS__)
#define OBJC_FE_44(F, x, a, ...) F(x, a), OBJC_FE_43(F, x, __VA_ARGS__)
#define OBJC_FE_45(F, x, a, ...) F(x, a), OBJC_FE_44(F, x, __VA_ARGS__)
#define OBJC_FE_46(F, x, a, ...) F(x, a), OBJC_FE_45(F, x, __VA_ARGS__)
#define OBJC_FE_47(F, x, a, ...) F(x, a), OBJC_FE_46(F, x, __VA_ARGS__)
#define OBJC_FE_48(F, x, a, ...) F(x, a), OBJC_FE_47(F, x, __VA_ARGS__)
#define OBJC_FE_PICK(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, _17, _18, _19, _20, \
    _21, _22, _23, _24, _25, _26, _27, _28, _29, _30, _31, _32, _33, _34, _35, _36, _37, _38, _39, _40, \
    _41, _42, _43, _44, _45, _46, _47, _48, NAME, ...) NAME
#define OBJC_FOR_EACH_WITH(F, x, ...)                                                                  \
    OBJC_FE_PICK(__VA_ARGS__, OBJC_FE_48, OBJC_FE_47, OBJC_FE_46, OBJC_FE_45, OBJC_FE_44, OBJC_FE_43,  \
        OBJC_FE_42, OBJC_FE_41, OBJC_FE_40, OBJC_FE_39, OBJC_FE_38, OBJC_FE_37, OBJC_FE_36, OBJC_FE_35, \
        OBJC_FE_34, OBJC_FE_33, OBJC_FE_32, OBJC_FE_31, OBJC_FE_30, OBJC_FE_29, OBJC_FE_28, OBJC_FE_27, \
        OBJC_FE_26, OBJC_FE_25, OBJC_FE_24, OBJC_FE_23, OBJC_FE_22, OBJC_FE_21, OBJC_FE_20, OBJC_FE_19, \
        OBJC_FE_18, OBJC_FE_17, OBJC_FE_16, OBJC_FE_15, OBJC_FE_14, OBJC_FE_13, OBJC_FE_12, OBJC_FE_11, \
        OBJC_FE_10, OBJC_FE_9, OBJC_FE_8, OBJC_FE_7, OBJC_FE_6, OBJC_FE_5, OBJC_FE_4, OBJC_FE_3,        \
        OBJC_FE_2, OBJC_FE_1)(F, x, __VA_ARGS__)

// The root protocols. Their methods are NSObject's virtuals; NSObject's
// conformance is the root class's, so it has no C++ check. Classes that
// conform to NSCopying or NSMutableCopying derive from them (empty bases)
// and implement copyWithZone / mutableCopyWithZone.
class NSObjectProtocol {
public:
    using objc_parents = objc_detail::TypeList<>;
    // Registered as "NSObject", the protocol's own name.
    static const Protocol* protocolObject()
    {
        static const Protocol* protocol = objc_registerProtocol("NSObject", {});
        return protocol;
    }
};

class NSCopying {
    OBJC_PROTOCOL(NSCopying)
};

class NSMutableCopying {
    OBJC_PROTOCOL(NSMutableCopying)
};
