// NSObject.cpp: reference counting, weak boxes, class and protocol
// registries, selectors and dynamic sends.
#include <ObjC/NSObject.h>

#include "MethodTable.h"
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

}

void objc_noteMethodChange(SEL selector)
{
    if (selector == deallocSelector())
        deallocIsSent.store(true, std::memory_order_release);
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
    static Ref<NSObject> sendDealloc(NSObject* self, SEL cmd, NSObject*, NSObject*)
    {
        dealloc(self, cmd);
        return nullptr;
    }
    static ObjCMethodEntry allocEntry()
    {
        return { "alloc", nullptr, { reinterpret_cast<void (*)()>(&alloc), "@#:" },
            [](Class self, SEL cmd, NSObject*, NSObject*) { return alloc(self, cmd); } };
    }
    static ObjCMethodEntry deallocEntry()
    {
        return { "dealloc", &sendDealloc, { reinterpret_cast<void (*)()>(&ObjCRootMethods::dealloc), "v@:" }, {}, &sendDealloc };
    }
};

void objc_destroyObject(const NSObject* object)
{
    object->m_retainCount.store(NSObject::kDeallocating, std::memory_order_relaxed);
    // Nobody else can make a box now: a weak reference is made from a
    // strong one, and the last is gone.
    if (object->m_weakBox.load(std::memory_order_acquire)) {
        if (WeakBox* box = object->m_weakBox.exchange(nullptr, std::memory_order_acq_rel)) {
            box->clear();
            box->release();
        }
    }
    if (!deallocIsSent.load(std::memory_order_acquire)) {
        delete object;
        return;
    }
    objc_sendDealloc(const_cast<NSObject*>(object), deallocSelector(), &ObjCRootMethods::sendDealloc);
}

void objc_retainMany(const NSObject* object, uint32_t count)
{
    [[maybe_unused]] uint32_t previous = object->m_retainCount.fetch_add(count, std::memory_order_relaxed);
    assert(previous > 0 && previous + count < NSObject::kDeallocating && "retain of a destroyed object");
}

void objc_releaseMany(const NSObject* object, uint32_t count)
{
    if (!count)
        return;
    uint32_t previous = object->m_retainCount.fetch_sub(count, std::memory_order_acq_rel);
    assert(previous >= count && !(previous & NSObject::kDeallocating) && "release of references never taken");
    if (previous == count)
        objc_destroyObject(object);
}

void NSObject::release() const
{
    // The sole owner of an object that has no weak references: no other
    // thread can take a count any more (a count comes from a strong or weak
    // reference), so the last release needs no read-modify-write. The
    // acquire load sees the writes of threads that released before.
    if (m_retainCount.load(std::memory_order_acquire) == 1 && !m_weakBox.load(std::memory_order_acquire)) {
        if (!deallocIsSent.load(std::memory_order_acquire)) {
            m_retainCount.store(kDeallocating, std::memory_order_relaxed);
            delete this;
            return;
        }
        objc_destroyObject(this);
        return;
    }
    if (dropReference())
        objc_destroyObject(this);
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

void NSObject::leaveSideTables() const
{
    uint32_t flags = m_sideTableFlags.load(std::memory_order_acquire);
    if (flags & HasObservationInfo)
        objc_removeObservationInfoOnDestruction(this);
    if (flags & HasAssociatedObjects)
        objc_removeAssociatedObjectsOnDestruction(this);
    if (flags & HasSyncLock)
        objc_removeSyncLockOnDestruction(this);
    // A weak reference taken by the destructor made a new box; it must not
    // outlive the object still pointing at it. Only this thread can have
    // made one, so a plain load decides.
    if (m_weakBox.load(std::memory_order_relaxed)) {
        if (WeakBox* box = m_weakBox.exchange(nullptr, std::memory_order_acq_rel)) {
            box->clear();
            box->release();
        }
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
            objc_noteMethodChange(sel_registerName(entry.selector));
    }
    // Overridden optional methods are called statically; an entry the class
    // lists itself wins.
    for (const char* selector : declaration.overriddenOptionalMethods) {
        SEL interned = sel_registerName(selector);
        m_methods->add(interned, ObjCMethodImplementation {});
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

void objc_raiseUnrecognizedSelector(const NSObject* receiver, SEL selector)
{
    NSException::raise(NSInvalidArgumentException, "-[%s %s]: unrecognized selector sent to instance %p",
        class_getName(receiver->getClass()), sel_getName(selector), static_cast<const void*>(receiver));
}

Ref<NSObject> NSObject::copyWithZone() const
{
    objc_raiseUnrecognizedSelector(this, SELECTOR(copyWithZone:));
}

Ref<NSObject> NSObject::mutableCopyWithZone() const
{
    objc_raiseUnrecognizedSelector(this, SELECTOR(mutableCopyWithZone:));
}
