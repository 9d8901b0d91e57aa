// NSObject.cpp: reference counting, weak boxes, class and protocol
// registries, selectors and dynamic sends.
#include <ObjC/NSObject.h>

#include "RuntimeInternal.h"

#include <ObjC/Reflection.h>
#include <ObjC/Runtime.h>

#include <Foundation/NSException.h>
#include <Foundation/NSString.h>

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>

// MARK: - Selectors

SEL sel_registerName(const char* name)
{
    assert(name && "selector name must not be null");
    // Interned names live for the process; the table is never destroyed so
    // that selectors stay valid during exit.
    static auto* names = new std::unordered_set<std::string>();
    static auto* lock = new std::shared_mutex();
    {
        std::shared_lock reader(*lock);
        auto it = names->find(name);
        if (it != names->end())
            return SEL(it->c_str());
    }
    std::unique_lock writer(*lock);
    return SEL(names->insert(name).first->c_str());
}

// MARK: - Weak boxes

// A reader announces itself before it reads the pointer, and clear() nulls
// the pointer before it waits for the readers to leave (both sequentially
// consistent): a reader that saw the object is waited for, so the object is
// not freed under it, and its tryRetain fails once the count is gone.
bool WeakBox::tryRetainObject() const
{
    m_readers.fetch_add(1, std::memory_order_seq_cst);
    NSObject* object = m_object.load(std::memory_order_seq_cst);
    bool retained = object && object->tryRetain();
    m_readers.fetch_sub(1, std::memory_order_release);
    return retained;
}

void WeakBox::clear()
{
    m_object.store(nullptr, std::memory_order_seq_cst);
    while (m_readers.load(std::memory_order_acquire))
        std::this_thread::yield();
}

WeakBox* objc_weakBoxForObject(NSObject* object)
{
    return object->weakBox();
}

// MARK: - Reference counting

// While an object is destroyed its count holds kDeallocating: retains and
// releases from its destructor move the count around that mark but never
// bring it back to zero, and tryRetain refuses.
void NSObject::retain() const
{
    [[maybe_unused]] uint32_t previous = m_retainCount.fetch_add(1, std::memory_order_relaxed);
    assert(previous > 0 && "retain of a destroyed object");
}

bool NSObject::tryRetain() const
{
    uint32_t count = m_retainCount.load(std::memory_order_relaxed);
    while (count && !(count & kDeallocating)) {
        if (m_retainCount.compare_exchange_weak(count, count + 1, std::memory_order_acquire, std::memory_order_relaxed))
            return true;
    }
    return false;
}

bool NSObject::dropReference() const
{
    uint32_t previous = m_retainCount.fetch_sub(1, std::memory_order_acq_rel);
    assert(previous > 0 && previous != kDeallocating && "release of an object without references");
    return previous == 1;
}

void NSObject::release() const
{
    if (dropReference())
        objc_destroyObject(this);
}

// MARK: - Root methods

namespace {

SEL deallocSelector()
{
    static const SEL selector = sel_registerName("dealloc");
    return selector;
}

// Set, for good, once a class other than the root has a `dealloc` entry of
// its own or a `dealloc` entry's implementation was changed. Until then
// destruction runs the destructor directly.
std::atomic<bool> deallocIsSent { false };

void noteMethodChange(SEL selector)
{
    if (selector == deallocSelector())
        deallocIsSent.store(true, std::memory_order_release);
}

}

// The root class's `alloc` and `dealloc`.
struct ObjCRootMethods {
    static Ref<NSObject> alloc(Class self, SEL)
    {
        return self->m_factory ? self->m_factory() : nullptr;
    }
    static void dealloc(NSObject* self, SEL)
    {
        delete self;
    }
    static ObjCMethodEntry allocEntry()
    {
        return { "alloc", nullptr, { reinterpret_cast<void (*)()>(&alloc), "@#:" },
            [](Class self, SEL cmd, NSObject*, NSObject*) { return alloc(self, cmd); } };
    }
    static ObjCMethodEntry deallocEntry()
    {
        return { "dealloc", [](NSObject* self, SEL cmd, NSObject*, NSObject*) -> Ref<NSObject> {
                    dealloc(self, cmd);
                    return nullptr;
                },
            { reinterpret_cast<void (*)()>(&ObjCRootMethods::dealloc), "v@:" } };
    }
};

void objc_destroyObject(const NSObject* object)
{
    object->m_retainCount.store(NSObject::kDeallocating, std::memory_order_relaxed);
    if (WeakBox* box = object->m_weakBox.exchange(nullptr, std::memory_order_acq_rel)) {
        box->clear();
        box->release();
    }
    if (!deallocIsSent.load(std::memory_order_acquire)) {
        delete object;
        return;
    }
    SEL selector = deallocSelector();
    IMP implementation = method_getImplementation(object->getClass()->methodEntry(selector));
    if (implementation)
        implementation(const_cast<NSObject*>(object), selector, nullptr, nullptr);
    else
        delete object;
}

WeakBox* NSObject::weakBox() const
{
    WeakBox* box = m_weakBox.load(std::memory_order_acquire);
    if (box)
        return box;
    auto* created = new WeakBox(const_cast<NSObject*>(this));
    if (m_weakBox.compare_exchange_strong(box, created, std::memory_order_acq_rel))
        return created;
    created->release();
    return box;
}

NSObject::~NSObject()
{
    uint32_t flags = m_sideTableFlags.load(std::memory_order_acquire);
    if (flags & HasObservationInfo)
        objc_removeObservationInfoOnDestruction(this);
    if (flags & HasAssociatedObjects)
        objc_removeAssociatedObjectsOnDestruction(this);
    if (flags & HasSyncLock)
        objc_removeSyncLockOnDestruction(this);
    // A weak reference taken by the destructor made a new box; it must not
    // outlive the object still pointing at it.
    if (WeakBox* box = m_weakBox.exchange(nullptr, std::memory_order_acq_rel)) {
        box->clear();
        box->release();
    }
}

// MARK: - Class and protocol registries

namespace {

struct Registry {
    std::shared_mutex lock;
    std::unordered_map<std::string_view, Class> classes;
    std::unordered_map<std::string_view, const Protocol*> protocols;
};

Registry& registry()
{
    // Leaked on purpose: classes outlive every object, including those
    // destroyed by exit-time destructors.
    static auto* shared = new Registry();
    return *shared;
}

}

// A method table entry. Entries are never removed, so a Method stays valid
// for the process; its implementation is read and written under the lock
// of the table that holds it.
// The typed implementation goes with the entry made by objc_method<...>;
// replacing the implementation by an IMP drops it, exchanging swaps both.
struct ObjCMethod {
    SEL name;
    IMP implementation;
    std::shared_mutex* lock;
    ObjCTypedImplementation typed {};
    ClassIMP classImplementation {};
};

struct ObjCClass::MethodTable {
    std::shared_mutex lock;
    std::unordered_map<SEL, ObjCMethod> methods;

    void add(SEL selector, IMP implementation, ObjCTypedImplementation typed = {}, ClassIMP classImplementation = {})
    {
        methods.emplace(selector, ObjCMethod { selector, std::move(implementation), &lock, typed, std::move(classImplementation) });
    }
    void add(const ObjCMethodEntry& entry)
    {
        add(sel_registerName(entry.selector), entry.implementation, entry.typed, entry.classImplementation);
    }
    ObjCMethod* find(SEL selector)
    {
        std::shared_lock reader(lock);
        auto it = methods.find(selector);
        return it == methods.end() ? nullptr : &it->second;
    }
};

ObjCClass::ObjCClass(const char* name, Class superclass, std::function<Ref<NSObject>()> factory, Declaration declaration, const ObjCClassDescription& description)
    : m_name(name)
    , m_superclass(superclass)
    , m_factory(std::move(factory))
    , m_protocols(std::move(declaration.protocols))
    , m_properties(description.properties)
    , m_methods(new MethodTable())
    , m_classMethods(new MethodTable())
    , m_ivars(description.ivars)
    , m_isInstance(declaration.isInstance)
{
    for (const ObjCMethodEntry& entry : description.methods) {
        m_methods->add(entry);
        if (m_superclass)
            noteMethodChange(sel_registerName(entry.selector));
    }
    // Overridden optional methods are called statically; an entry the class
    // lists itself wins.
    for (const char* selector : declaration.overriddenOptionalMethods) {
        SEL interned = sel_registerName(selector);
        if (!m_methods->methods.contains(interned))
            m_methods->add(interned, nullptr);
    }
    for (const ObjCMethodEntry& entry : description.classMethods)
        m_classMethods->add(entry);
    // Accessors of declared properties, unless the class lists its own.
    for (const ObjCPropertyEntry& property : m_properties) {
        const ObjCPropertyDeclaration* declaration = property.declaration;
        if (!declaration)
            continue;
        m_methods->add(declaration->getter);
        if (declaration->setter.selector)
            m_methods->add(declaration->setter);
        if (declaration->ivar.name)
            m_ivars.push_back(declaration->ivar);
    }
}

bool ObjCClass::isSubclassOfClass(Class other) const
{
    for (Class cls = this; cls; cls = cls->m_superclass) {
        if (cls == other)
            return true;
    }
    return false;
}

bool ObjCClass::conformsToProtocol(const Protocol* protocol) const
{
    for (Class cls = this; cls; cls = cls->m_superclass) {
        for (const Protocol* adopted : cls->m_protocols) {
            if (adopted->conformsTo(protocol))
                return true;
        }
    }
    return false;
}

bool Protocol::conformsTo(const Protocol* other) const
{
    if (this == other)
        return true;
    for (const Protocol* parent : m_parents) {
        if (parent->conformsTo(other))
            return true;
    }
    return false;
}

bool Protocol::declaresSelector(SEL selector) const
{
    if (const std::vector<SEL>* own = m_declaredSelectors.load(std::memory_order_acquire)) {
        for (SEL declared : *own) {
            if (declared == selector)
                return true;
        }
    }
    for (const Protocol* parent : m_parents) {
        if (parent->declaresSelector(selector))
            return true;
    }
    return false;
}

void Protocol::addDeclaredSelectors(std::vector<SEL> selectors) const
{
    // Leaked on purpose, as the protocol is. Each shared library that sees
    // the declaration may add it: the first stays.
    auto* list = new std::vector<SEL>(std::move(selectors));
    std::vector<SEL>* expected = nullptr;
    if (!m_declaredSelectors.compare_exchange_strong(expected, list, std::memory_order_acq_rel))
        delete list;
}

const ObjCPropertyEntry* ObjCClass::propertyNamed(const char* name) const
{
    for (Class cls = this; cls; cls = cls->m_superclass) {
        for (const ObjCPropertyEntry& entry : cls->m_properties) {
            if (!std::strcmp(entry.name, name))
                return &entry;
        }
    }
    return nullptr;
}

std::optional<IMP> ObjCClass::methodForSelector(SEL selector) const
{
    for (Class cls = this; cls; cls = cls->m_superclass) {
        std::shared_lock reader(cls->m_methods->lock);
        auto it = cls->m_methods->methods.find(selector);
        if (it != cls->m_methods->methods.end())
            return it->second.implementation;
    }
    return std::nullopt;
}

ObjCMethod* ObjCClass::methodEntry(SEL selector) const
{
    for (Class cls = this; cls; cls = cls->m_superclass) {
        if (ObjCMethod* method = cls->m_methods->find(selector))
            return method;
    }
    return nullptr;
}

ObjCMethod* ObjCClass::classMethodEntry(SEL selector) const
{
    for (Class cls = this; cls; cls = cls->m_superclass) {
        if (ObjCMethod* method = cls->m_classMethods->find(selector))
            return method;
    }
    return nullptr;
}

bool ObjCClass::instancesRespondToSelector(SEL selector) const
{
    return methodEntry(selector);
}

bool ObjCClass::addMethod(SEL selector, IMP implementation, ObjCTypedImplementation typed) const
{
    std::unique_lock writer(m_methods->lock);
    if (m_methods->methods.contains(selector))
        return false;
    m_methods->add(selector, std::move(implementation), typed);
    noteMethodChange(selector);
    return true;
}

bool ObjCClass::addClassMethod(SEL selector, ClassIMP implementation, ObjCTypedImplementation typed) const
{
    std::unique_lock writer(m_classMethods->lock);
    if (m_classMethods->methods.contains(selector))
        return false;
    m_classMethods->add(selector, nullptr, typed, std::move(implementation));
    return true;
}

Ref<NSObject> ObjCClass::createInstance() const
{
    return objc_msgSendClass(this, SELECTOR(alloc));
}

IMP ObjCClass::replaceMethod(SEL selector, IMP implementation) const
{
    // Looked up first, without this table's lock held: the superclass chain
    // takes its own locks.
    IMP inherited;
    if (m_superclass) {
        if (std::optional<IMP> found = m_superclass->methodForSelector(selector))
            inherited = std::move(*found);
    }
    noteMethodChange(selector);
    std::unique_lock writer(m_methods->lock);
    auto it = m_methods->methods.find(selector);
    if (it != m_methods->methods.end()) {
        it->second.typed = {};
        return std::exchange(it->second.implementation, std::move(implementation));
    }
    m_methods->add(selector, std::move(implementation));
    return inherited;
}

IMP method_getImplementation(Method method)
{
    if (!method)
        return nullptr;
    std::shared_lock reader(*method->lock);
    return method->implementation;
}

SEL method_getName(Method method)
{
    return method ? method->name : SEL();
}

IMP method_setImplementation(Method method, IMP implementation)
{
    if (!method)
        return nullptr;
    noteMethodChange(method->name);
    std::unique_lock writer(*method->lock);
    method->typed = {};
    return std::exchange(method->implementation, std::move(implementation));
}

ClassIMP method_getClassImplementation(Method method)
{
    if (!method)
        return nullptr;
    std::shared_lock reader(*method->lock);
    return method->classImplementation;
}

ClassIMP method_setClassImplementation(Method method, ClassIMP implementation)
{
    if (!method)
        return nullptr;
    std::unique_lock writer(*method->lock);
    method->typed.function = nullptr;
    return std::exchange(method->classImplementation, std::move(implementation));
}

Method class_getClassMethod(Class cls, SEL selector)
{
    return cls && selector ? cls->classMethodEntry(selector) : nullptr;
}

ObjCTypedImplementation method_getTypedImplementation(Method method)
{
    if (!method)
        return {};
    std::shared_lock reader(*method->lock);
    return method->typed;
}

const char* method_getTypeEncoding(Method method)
{
    return method_getTypedImplementation(method).types;
}

void method_exchangeImplementations(Method first, Method second)
{
    if (!first || !second || first == second)
        return;
    noteMethodChange(first->name);
    noteMethodChange(second->name);
    auto swap = [&] {
        std::swap(first->implementation, second->implementation);
        std::swap(first->typed, second->typed);
        std::swap(first->classImplementation, second->classImplementation);
    };
    if (first->lock == second->lock) {
        std::unique_lock writer(*first->lock);
        swap();
        return;
    }
    std::scoped_lock writers(*first->lock, *second->lock);
    swap();
}

Class objc_registerClass(const char* name, Class superclass, std::function<Ref<NSObject>()> factory, ObjCClass::Declaration declaration, const ObjCClassDescription& description)
{
    auto* cls = new ObjCClass(name, superclass, std::move(factory), std::move(declaration), description);
    Registry& shared = registry();
    std::unique_lock writer(shared.lock);
    [[maybe_unused]] bool inserted = shared.classes.emplace(cls->name(), cls).second;
    assert(inserted && "two classes registered under one name");
    return cls;
}

const Protocol* objc_registerProtocol(const char* name, std::vector<const Protocol*> parents, bool (*isAdoptedBy)(const NSObject*))
{
    Registry& shared = registry();
    std::unique_lock writer(shared.lock);
    auto it = shared.protocols.find(name);
    if (it != shared.protocols.end())
        return it->second;
    auto* protocol = new Protocol(name, std::move(parents), isAdoptedBy);
    shared.protocols.emplace(protocol->name(), protocol);
    return protocol;
}

Class objc_getClass(const char* name)
{
    if (!name)
        return nullptr;
    Registry& shared = registry();
    std::shared_lock reader(shared.lock);
    auto it = shared.classes.find(name);
    return it == shared.classes.end() ? nullptr : it->second;
}

std::vector<Class> objc_copyClassList()
{
    Registry& shared = registry();
    std::shared_lock reader(shared.lock);
    std::vector<Class> classes;
    classes.reserve(shared.classes.size());
    for (const auto& [name, cls] : shared.classes)
        classes.push_back(cls);
    return classes;
}

int objc_getClassList(Class* buffer, int bufferCount)
{
    Registry& shared = registry();
    std::shared_lock reader(shared.lock);
    int index = 0;
    if (buffer) {
        for (auto it = shared.classes.begin(); it != shared.classes.end() && index < bufferCount; ++it)
            buffer[index++] = it->second;
    }
    return static_cast<int>(shared.classes.size());
}

const Protocol* objc_getProtocol(const char* name)
{
    if (!name)
        return nullptr;
    Registry& shared = registry();
    std::shared_lock reader(shared.lock);
    auto it = shared.protocols.find(name);
    return it == shared.protocols.end() ? nullptr : it->second;
}

void objc_verifyInstance(Class cls, const NSObject* object)
{
    if (cls->m_instanceVerified.exchange(true, std::memory_order_relaxed))
        return;
    std::string problems;
    auto note = [&](const char* format, const char* name) {
        char line[512];
        std::snprintf(line, sizeof line, format, cls->name(), name);
        problems += line;
    };
    std::vector<Class> classes;
    std::vector<const Protocol*> protocols;
    {
        Registry& shared = registry();
        std::shared_lock reader(shared.lock);
        for (const auto& [name, registered] : shared.classes)
            classes.push_back(registered);
        for (const auto& [name, protocol] : shared.protocols)
            protocols.push_back(protocol);
    }
    for (Class other : classes) {
        if (!other->m_isInstance)
            continue;
        bool isCxxBase = other->m_isInstance(object);
        bool isRegisteredSuperclass = cls->isSubclassOfClass(other);
        if (isCxxBase && !isRegisteredSuperclass)
            note("class %s: its C++ class derives from %s, which its registered superclass chain lacks (OBJC_CLASS names the wrong superclass)\n", other->name());
        else if (!isCxxBase && isRegisteredSuperclass)
            note("class %s: its registered superclass chain holds %s, from which its C++ class does not derive\n", other->name());
    }
    for (const Protocol* protocol : protocols) {
        if (!protocol->isAdoptedBy())
            continue;
        bool isCxxBase = protocol->isAdoptedBy()(object);
        bool conforms = cls->conformsToProtocol(protocol);
        if (isCxxBase && !conforms)
            note("class %s: its C++ class derives from protocol %s, which no OBJC_CLASS of the class or its superclasses names\n", protocol->name());
        else if (!isCxxBase && conforms)
            note("class %s: conforms to protocol %s, from which its C++ class does not derive\n", protocol->name());
    }
    if (!problems.empty()) {
        std::fputs(problems.c_str(), stderr);
        std::abort();
    }
}

// MARK: - NSObject

Class NSObject::classObject()
{
    static const Class cls = objc_registerClass("NSObject", nullptr, [] { return make<NSObject>(); },
        ObjCClass::Declaration { .protocols = { NSObjectProtocol::protocolObject() }, .overriddenOptionalMethods = {}, .isInstance = nullptr },
        ObjCClassDescription {
            .methods = { ObjCRootMethods::deallocEntry() },
            .classMethods = { ObjCRootMethods::allocEntry() },
        });
    return cls;
}
[[maybe_unused]] static const Class objcClassRegistration_NSObject = NSObject::classObject();

bool NSObject::isKindOfClass(Class cls) const
{
    return cls && getClass()->isSubclassOfClass(cls);
}

bool NSObject::conformsToProtocol(const Protocol* protocol) const
{
    return protocol && getClass()->conformsToProtocol(protocol);
}

bool NSObject::respondsToSelector(SEL selector) const
{
    return selector && getClass()->instancesRespondToSelector(selector);
}

NSUInteger NSObject::hash() const
{
    auto address = reinterpret_cast<uintptr_t>(this);
    return static_cast<NSUInteger>(address ^ (address >> 32));
}

Ref<NSString> NSObject::description() const
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "<%s: %p>", class_getName(getClass()), static_cast<const void*>(this));
    return NSString::stringWithUTF8String(buffer);
}

Ref<NSString> NSObject::debugDescription() const
{
    return description();
}

[[noreturn]] static void raiseUnrecognizedSelector(const NSObject* receiver, SEL selector)
{
    NSException::raise(NSInvalidArgumentException, "-[%s %s]: unrecognized selector sent to instance %p",
        class_getName(receiver->getClass()), sel_getName(selector), static_cast<const void*>(receiver));
}

Ref<NSObject> NSObject::copyWithZone() const
{
    raiseUnrecognizedSelector(this, SELECTOR(copyWithZone:));
}

Ref<NSObject> NSObject::mutableCopyWithZone() const
{
    raiseUnrecognizedSelector(this, SELECTOR(mutableCopyWithZone:));
}

Ref<NSObject> objc_msgSend(NSObject* receiver, SEL selector, NSObject* argument1, NSObject* argument2)
{
    if (!receiver)
        return nullptr;
    // An object being destroyed (a `dealloc` send) is not protected: the
    // send may free it.
    Ref<NSObject> protect(receiver->isDeallocating() ? nullptr : receiver);
    // A forwarding target is held for the send: a weak proxy's may otherwise
    // go on another thread.
    Ref<NSObject> forwardedTarget;
    for (NSObject* target = receiver; target;) {
        std::optional<IMP> method = target->getClass()->methodForSelector(selector);
        if (method && *method)
            return (*method)(target, selector, argument1, argument2);
        if (method)
            break; // statically implemented only; cannot be sent
        Ref<NSObject> forwarded = target->forwardingTargetForSelector(selector);
        target = forwarded.get() == target ? nullptr : forwarded.get();
        forwardedTarget = std::move(forwarded);
    }
    raiseUnrecognizedSelector(receiver, selector);
}

Ref<NSObject> objc_msgSendClass(Class receiver, SEL selector, NSObject* argument1, NSObject* argument2)
{
    if (!receiver)
        return nullptr;
    if (ClassIMP implementation = method_getClassImplementation(receiver->classMethodEntry(selector)))
        return implementation(receiver, selector, argument1, argument2);
    NSException::raise(NSInvalidArgumentException, "+[%s %s]: unrecognized selector sent to class %p",
        class_getName(receiver), sel_getName(selector), static_cast<const void*>(receiver));
}

Ref<NSObject> NSObject::performSelector(SEL selector)
{
    return objc_msgSend(this, selector, nullptr, nullptr);
}

Ref<NSObject> NSObject::performSelector(SEL selector, NSObject* object)
{
    return objc_msgSend(this, selector, object, nullptr);
}

Ref<NSObject> NSObject::performSelector(SEL selector, NSObject* object1, NSObject* object2)
{
    return objc_msgSend(this, selector, object1, object2);
}
