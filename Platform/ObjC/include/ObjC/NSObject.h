// NSObject.h: the root class and the runtime's class, protocol and method
// metadata. See docs/CONVENTIONS.md for how classes are written.
#pragma once

#include <ObjC/Ref.h>
#include <ObjC/Selector.h>
#include <ObjC/Types.h>
#include <ObjC/Weak.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <type_traits>
#include <vector>

class NSObject;
class NSString;
class NSDictionary;
class ObjCClass;
class Protocol;
struct ObjCMethod;
struct ObjCPropertyDeclaration;

using Class = const ObjCClass*;
using id = NSObject*;

// A dynamically called method: self, the selector and up to two object
// arguments; the result is nil for methods that return nothing.
using IMP = std::function<Ref<NSObject>(NSObject* self, SEL cmd, NSObject* arg1, NSObject* arg2)>;
// The same for a class method: the receiver is the class.
using ClassIMP = std::function<Ref<NSObject>(Class self, SEL cmd, NSObject* arg1, NSObject* arg2)>;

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

// Fields left out of OBJC_REGISTER_CLASS are empty.
struct ObjCClassDescription {
    std::initializer_list<const Protocol*> protocols {};
    std::initializer_list<ObjCMethodEntry> methods {};
    std::initializer_list<ObjCPropertyEntry> properties {};
    std::initializer_list<ObjCMethodEntry> classMethods {};
    std::initializer_list<ObjCIvarEntry> ivars {};
};

class NSObject {
public:
    NSObject() = default;
    NSObject(const NSObject&) = delete;
    NSObject& operator=(const NSObject&) = delete;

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
    bool isKindOfClass(Class cls) const;
    bool isMemberOfClass(Class cls) const { return getClass() == cls; }
    bool conformsToProtocol(const Protocol* protocol) const;
    virtual bool respondsToSelector(SEL selector) const;
    // Where a message this object has no method for goes instead (nil: nowhere).
    virtual NSObject* forwardingTargetForSelector(SEL selector) const { return nullptr; }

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
    virtual ~NSObject();
    // For release() overrides that destroy the object elsewhere: drops one
    // count and answers whether it was the last; the caller then owes
    // objc_destroyObject(this).
    bool dropReference() const;

private:
    friend class WeakBox;
    friend struct ObjCRootMethods;
    friend void objc_destroyObject(const NSObject*);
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

    ObjCClass(const char* name, Class superclass, std::function<Ref<NSObject>()> factory, const ObjCClassDescription& description);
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
};

class Protocol {
public:
    Protocol(const char* name, std::vector<const Protocol*> parents) : m_name(name), m_parents(std::move(parents)) { }
    const char* name() const { return m_name; }
    bool conformsTo(const Protocol* other) const;

private:
    const char* m_name;
    std::vector<const Protocol*> m_parents;
};

// Registers a class (once; the result lives for the process). Registering a
// name twice is a programming error.
Class objc_registerClass(const char* name, Class superclass, std::function<Ref<NSObject>()> factory, const ObjCClassDescription& description);
const Protocol* objc_registerProtocol(const char* name, std::vector<const Protocol*> parents);
Class objc_getClass(const char* name);
const Protocol* objc_getProtocol(const char* name);
inline Class object_getClass(const NSObject* object) { return object ? object->getClass() : nullptr; }
inline const char* class_getName(Class cls) { return cls ? cls->name() : "nil"; }

// The checked downcast: the object as a T, or null when it is not one.
template<class T>
T* dyn_cast(NSObject* object) { return dynamic_cast<T*>(object); }
template<class T>
const T* dyn_cast(const NSObject* object) { return dynamic_cast<const T*>(object); }

namespace objc_detail {
template<class T>
std::function<Ref<NSObject>()> factoryFor()
{
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
        return [] { return Ref<NSObject>(make<T>()); };
    else
        return nullptr;
}
}

// In a class body: OBJC_CLASS(NSMutableString, NSString).
#define OBJC_CLASS(Name, Superclass)                              \
public:                                                           \
    using super = Superclass;                                     \
    using Self = Name;                                            \
    static Class classObject();                                   \
    Class getClass() const override { return classObject(); }     \
                                                                  \
private:

// In the class's .cpp: registers the class under its name, with optional
// designated fields of ObjCClassDescription:
//   OBJC_REGISTER_CLASS(Foo, NSObject, .protocols = { NSCopying::protocolObject() })
#define OBJC_REGISTER_CLASS(Name, Superclass, ...)                                                       \
    Class Name::classObject()                                                                            \
    {                                                                                                    \
        static const Class cls = objc_registerClass(#Name, Superclass::classObject(),                    \
            objc_detail::factoryFor<Name>(), ObjCClassDescription { __VA_ARGS__ });                      \
        return cls;                                                                                      \
    }                                                                                                    \
    [[maybe_unused]] static const Class objcClassRegistration_##Name = Name::classObject();

// In a protocol's body: OBJC_PROTOCOL(UITableViewDelegate, UIScrollViewDelegate).
#define OBJC_PROTOCOL(Name, ...)                                                                         \
public:                                                                                                  \
    static const Protocol* protocolObject()                                                              \
    {                                                                                                    \
        static const Protocol* protocol = objc_registerProtocol(#Name, { OBJC_PROTOCOL_PARENTS(__VA_ARGS__) }); \
        return protocol;                                                                                 \
    }                                                                                                    \
                                                                                                         \
private:
#define OBJC_PROTOCOL_PARENT(P) P::protocolObject()
#define OBJC_PROTOCOL_PARENTS(...) __VA_OPT__(OBJC_FOR_EACH(OBJC_PROTOCOL_PARENT, __VA_ARGS__))

// OBJC_FOR_EACH(F, a, b, c) -> F(a), F(b), F(c)  (up to 8 arguments)
#define OBJC_FE_1(F, a) F(a)
#define OBJC_FE_2(F, a, ...) F(a), OBJC_FE_1(F, __VA_ARGS__)
#define OBJC_FE_3(F, a, ...) F(a), OBJC_FE_2(F, __VA_ARGS__)
#define OBJC_FE_4(F, a, ...) F(a), OBJC_FE_3(F, __VA_ARGS__)
#define OBJC_FE_5(F, a, ...) F(a), OBJC_FE_4(F, __VA_ARGS__)
#define OBJC_FE_6(F, a, ...) F(a), OBJC_FE_5(F, __VA_ARGS__)
#define OBJC_FE_7(F, a, ...) F(a), OBJC_FE_6(F, __VA_ARGS__)
#define OBJC_FE_8(F, a, ...) F(a), OBJC_FE_7(F, __VA_ARGS__)
#define OBJC_FE_PICK(_1, _2, _3, _4, _5, _6, _7, _8, NAME, ...) NAME
#define OBJC_FOR_EACH(F, ...) \
    OBJC_FE_PICK(__VA_ARGS__, OBJC_FE_8, OBJC_FE_7, OBJC_FE_6, OBJC_FE_5, OBJC_FE_4, OBJC_FE_3, OBJC_FE_2, OBJC_FE_1)(F, __VA_ARGS__)

// The root protocols. Their methods are NSObject's virtuals, so in C++ they
// only name conformance: a class lists them in its registration and
// conformsToProtocol answers for it.
class NSObjectProtocol {
public:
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
