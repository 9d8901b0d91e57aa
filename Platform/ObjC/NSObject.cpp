// NSObject.cpp: reference counting, weak boxes, class and protocol
// registries, selectors and dynamic sends.
#include <ObjC/NSObject.h>

#include "RuntimeInternal.h"

#include <Foundation/NSException.h>
#include <Foundation/NSString.h>

#include <cassert>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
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

void WeakBox::lock() const
{
    while (m_lock.test_and_set(std::memory_order_acquire)) {
        while (m_lock.test(std::memory_order_relaxed)) { }
    }
}

void WeakBox::unlock() const
{
    m_lock.clear(std::memory_order_release);
}

bool WeakBox::tryRetainObject() const
{
    // The object clears the box under this lock before it is freed, so the
    // pointer read here is alive for as long as the lock is held.
    lock();
    bool retained = m_object && m_object->tryRetain();
    unlock();
    return retained;
}

void WeakBox::clear()
{
    lock();
    m_object = nullptr;
    unlock();
}

WeakBox* objc_weakBoxForObject(NSObject* object)
{
    return object->weakBox();
}

// MARK: - Reference counting

void NSObject::retain() const
{
    [[maybe_unused]] uint32_t previous = m_retainCount.fetch_add(1, std::memory_order_relaxed);
    assert(previous > 0 && "retain of an object that is being destroyed");
}

bool NSObject::tryRetain() const
{
    uint32_t count = m_retainCount.load(std::memory_order_relaxed);
    while (count) {
        if (m_retainCount.compare_exchange_weak(count, count + 1, std::memory_order_acquire, std::memory_order_relaxed))
            return true;
    }
    return false;
}

void NSObject::release() const
{
    uint32_t previous = m_retainCount.fetch_sub(1, std::memory_order_acq_rel);
    assert(previous > 0 && "release of an object without references");
    if (previous == 1)
        objc_destroyObject(this);
}

void objc_destroyObject(const NSObject* object)
{
    if (WeakBox* box = object->m_weakBox.load(std::memory_order_acquire)) {
        box->clear();
        box->release();
    }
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

struct ObjCClass::MethodTable {
    std::shared_mutex lock;
    std::unordered_map<SEL, IMP> methods;
};

ObjCClass::ObjCClass(const char* name, Class superclass, std::function<Ref<NSObject>()> factory, const ObjCClassDescription& description)
    : m_name(name)
    , m_superclass(superclass)
    , m_factory(std::move(factory))
    , m_protocols(description.protocols)
    , m_properties(description.properties)
    , m_methods(new MethodTable())
{
    for (const ObjCMethodEntry& entry : description.methods)
        m_methods->methods.emplace(sel_registerName(entry.selector), entry.implementation);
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
            return it->second;
    }
    return std::nullopt;
}

bool ObjCClass::instancesRespondToSelector(SEL selector) const
{
    return methodForSelector(selector).has_value();
}

bool ObjCClass::addMethod(SEL selector, IMP implementation) const
{
    std::unique_lock writer(m_methods->lock);
    return m_methods->methods.emplace(selector, std::move(implementation)).second;
}

IMP ObjCClass::replaceMethod(SEL selector, IMP implementation) const
{
    IMP previous;
    {
        std::unique_lock writer(m_methods->lock);
        auto it = m_methods->methods.find(selector);
        if (it != m_methods->methods.end()) {
            previous = std::exchange(it->second, std::move(implementation));
            return previous;
        }
    }
    if (m_superclass) {
        if (std::optional<IMP> inherited = m_superclass->methodForSelector(selector))
            previous = *inherited;
    }
    std::unique_lock writer(m_methods->lock);
    m_methods->methods[selector] = std::move(implementation);
    return previous;
}

Class objc_registerClass(const char* name, Class superclass, std::function<Ref<NSObject>()> factory, const ObjCClassDescription& description)
{
    auto* cls = new ObjCClass(name, superclass, std::move(factory), description);
    Registry& shared = registry();
    std::unique_lock writer(shared.lock);
    [[maybe_unused]] bool inserted = shared.classes.emplace(cls->name(), cls).second;
    assert(inserted && "two classes registered under one name");
    return cls;
}

const Protocol* objc_registerProtocol(const char* name, std::vector<const Protocol*> parents)
{
    Registry& shared = registry();
    std::unique_lock writer(shared.lock);
    auto it = shared.protocols.find(name);
    if (it != shared.protocols.end())
        return it->second;
    auto* protocol = new Protocol(name, std::move(parents));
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

const Protocol* objc_getProtocol(const char* name)
{
    if (!name)
        return nullptr;
    Registry& shared = registry();
    std::shared_lock reader(shared.lock);
    auto it = shared.protocols.find(name);
    return it == shared.protocols.end() ? nullptr : it->second;
}

// MARK: - NSObject

Class NSObject::classObject()
{
    static const Class cls = objc_registerClass("NSObject", nullptr, [] { return make<NSObject>(); }, ObjCClassDescription {});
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
    Ref<NSObject> protect(receiver);
    for (NSObject* target = receiver; target;) {
        std::optional<IMP> method = target->getClass()->methodForSelector(selector);
        if (method && *method)
            return (*method)(target, selector, argument1, argument2);
        if (method)
            break; // statically implemented only; cannot be sent
        NSObject* forwarded = target->forwardingTargetForSelector(selector);
        target = forwarded == target ? nullptr : forwarded;
    }
    raiseUnrecognizedSelector(receiver, selector);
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
