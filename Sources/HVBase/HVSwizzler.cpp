// HVSwizzler.cpp: block replacements in the runtime's method tables.
#include <HVBase/HVSwizzler.h>

#include <HVBase/HVAssert.h>
#include <HVBase/NSObject+HVBase.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSSet.h>
#include <Foundation/NSString.h>
#include <ObjC/Reflection.h>

#include <cstring>
#include <type_traits>
#include <utility>

OBJC_REGISTER_CLASS(HVSwizzle)
OBJC_REGISTER_CLASS(HVSwizzler)

namespace {

constexpr const char* kMangledPrefix = "_hvswz_";

// Numbers the generated selectors of all swizzlers.
std::atomic<uint32_t> generatedSelectorCounter { 0 };

}

// MARK: - HVSwizzle

HVSwizzle::HVSwizzle() = default;

HVSwizzle::HVSwizzle(Class cls, SEL selector)
    : cls(cls)
    , selector(selector)
{
}

HVSwizzle::~HVSwizzle() = default;

bool HVSwizzle::isEqual(const NSObject* other) const
{
    auto* swizzle = dyn_cast<HVSwizzle>(other);
    return swizzle && swizzle->cls == cls && swizzle->selector == selector && swizzle->instance == instance;
}

NSUInteger HVSwizzle::hash() const
{
    auto address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(cls));
    return address * 33 + NSString::stringWithUTF8String(sel_getName(selector))->hash();
}

Ref<NSString> HVSwizzle::description() const
{
    return hv::hv_description(this, NSDictionary::dictionaryWithKeysAndObjects({
        { NSSTR("SEL"), NSString::stringWithUTF8String(sel_getName(selector)) },
        { NSSTR("oldSEL"), NSString::stringWithUTF8String(sel_getName(mangledSelector)) },
        { NSSTR("instance"), NSNumber::numberWithBool(instance) },
    }));
}

// MARK: - HVSwizzler

HVSwizzler::HVSwizzler()
    : m_swizzles(NSMutableSet::set())
    , m_idSwizzleMap(NSMutableDictionary::dictionary())
{
}

HVSwizzler::~HVSwizzler()
{
    removeSwizzles();
}

HVSwizzler* HVSwizzler::sharedInstance()
{
    // Never destroyed: undoing swizzles at exit would race the runtime's own
    // teardown.
    static HVSwizzler* const shared = make<HVSwizzler>().leakRef();
    return shared;
}

namespace {

// The instance and class-method forms of the runtime calls a swizzle makes.
struct InstanceMethods {
    static Method find(Class cls, SEL selector) { return class_getInstanceMethod(cls, selector); }
    static IMP implementation(Method method) { return method_getImplementation(method); }
    static bool add(Class cls, SEL selector, IMP implementation, ObjCTypedImplementation typed) { return class_addMethod(cls, selector, std::move(implementation), typed); }
    static void set(Method method, IMP implementation) { method_setImplementation(method, std::move(implementation)); }
};

struct ClassMethods {
    static Method find(Class cls, SEL selector) { return class_getClassMethod(cls, selector); }
    static ClassIMP implementation(Method method) { return method_getClassImplementation(method); }
    static bool add(Class cls, SEL selector, ClassIMP implementation, ObjCTypedImplementation typed) { return class_addClassMethod(cls, selector, std::move(implementation), typed); }
    static void set(Method method, ClassIMP implementation) { method_setClassImplementation(method, std::move(implementation)); }
};

}

uint32_t HVSwizzler::addInstanceSwizzle(Class cls, SEL selector, HVSwizzleBlock block)
{
    if (!block)
        return kHVSwizzleInvalid;
    return addSwizzle(cls, selector, IMP([block = std::move(block)](NSObject* self, SEL, NSObject* argument1, NSObject* argument2) {
        return block(self, argument1, argument2);
    }), true);
}

uint32_t HVSwizzler::addClassSwizzle(Class cls, SEL selector, HVClassSwizzleBlock block)
{
    if (!block)
        return kHVSwizzleInvalid;
    return addSwizzle(cls, selector, ClassIMP([block = std::move(block)](Class self, SEL, NSObject* argument1, NSObject* argument2) {
        return block(self, argument1, argument2);
    }), false);
}

template<class Implementation>
uint32_t HVSwizzler::addSwizzle(Class cls, SEL selector, Implementation implementation, bool instance)
{
    using Methods = std::conditional_t<std::is_same_v<Implementation, IMP>, InstanceMethods, ClassMethods>;
    if (!cls || !selector)
        return kHVSwizzleInvalid;
    if (std::strncmp(sel_getName(selector), kMangledPrefix, std::strlen(kMangledPrefix)) == 0)
        return kHVSwizzleInvalid;

    Ref<HVSwizzle> swizzle = make<HVSwizzle>(cls, selector);
    swizzle->instance = instance;
    {
        Locker locker { m_lock };
        if (m_swizzles->containsObject(swizzle.get()))
            return kHVSwizzleInvalid;
    }

    uint32_t number = ++generatedSelectorCounter;
    Ref<NSString> mangledName = NSString::stringWithFormat("%@%d_%@", NSSTR("_hvswz_"), static_cast<int32_t>(number), NSString::stringWithUTF8String(sel_getName(selector)));
    SEL mangledSelector = sel_registerName(mangledName->UTF8String());
    if (!mangledSelector)
        return kHVSwizzleInvalid;

    Method method = Methods::find(cls, selector);
    if (!method)
        return kHVSwizzleInvalid;
    auto original = Methods::implementation(method);
    // An entry without a dynamic implementation marks a statically called
    // method, which no dynamic send could reach.
    if (!original)
        return kHVSwizzleInvalid;
    // An inherited method gets an entry of its own, with its implementations
    // and encoding, so that only this class and its subclasses change.
    ObjCTypedImplementation typed = method_getTypedImplementation(method);
    if (Methods::add(cls, selector, original, typed))
        method = Methods::find(cls, selector);

    bool added = Methods::add(cls, mangledSelector, implementation, { nullptr, typed.types });
    HVAssertWithConditionText(added, "(added)");
    Method mangledMethod = Methods::find(cls, mangledSelector);
    if (!mangledMethod) {
        HVAssertNotReached();
        return kHVSwizzleInvalid;
    }
    if (!added)
        Methods::set(mangledMethod, implementation);
    method_exchangeImplementations(method, mangledMethod);

    uint32_t swizzleID = ++m_lastID;
    swizzle->mangledSelector = mangledSelector;
    swizzle->method = method;
    swizzle->mangledMethod = mangledMethod;
    swizzle->ID = swizzleID;
    Locker locker { m_lock };
    m_idSwizzleMap->setObject(swizzle.get(), NSNumber::numberWithUnsignedInt(swizzleID));
    m_swizzles->addObject(swizzle.get());
    return swizzleID;
}

void HVSwizzler::removeSwizzle(uint32_t swizzleID)
{
    HVAssertWithConditionText(swizzleID != kHVSwizzleInvalid, "(kHVSwizzleInvalid != aSwizzleID)", "attempting to remove invalid swizzle");
    Ref<NSNumber> key = NSNumber::numberWithUnsignedInt(swizzleID);
    Locker locker { m_lock };
    Ref<HVSwizzle> swizzle(cast<HVSwizzle>(m_idSwizzleMap->objectForKey(key.get())));
    if (swizzle) {
        HVAssertWithConditionText(m_swizzles->containsObject(swizzle.get()), "([_swizzles containsObject:swz])", "this wizzle must be contained in _swizzles");
        method_exchangeImplementations(swizzle->method, swizzle->mangledMethod);
        m_swizzles->removeObject(swizzle.get());
        m_idSwizzleMap->removeObjectForKey(key.get());
    }
}

void HVSwizzler::removeSwizzles()
{
    Ref<NSArray> swizzles;
    {
        Locker locker { m_lock };
        swizzles = m_swizzles->allObjects();
    }
    for (NSObject* object : *swizzles)
        removeSwizzle(cast<HVSwizzle>(object)->ID);
}

SEL HVSwizzler::mangledSelectorForClass(Class cls, SEL selector, bool instance)
{
    Locker locker { m_lock };
    Ref<NSArray> swizzles = m_swizzles->allObjects();
    for (NSObject* object : *swizzles) {
        auto* swizzle = cast<HVSwizzle>(object);
        if (swizzle->selector == selector && swizzle->cls == cls && swizzle->instance == instance)
            return swizzle->mangledSelector;
    }
    return SEL();
}

bool HVSwizzler::hasInstanceSwizzleForClass(Class cls, SEL selector)
{
    return static_cast<bool>(mangledSelectorForClass(cls, selector, true));
}

SEL HVSwizzler::mangledSelectorForSwizzledInstance(Class cls, SEL selector)
{
    return mangledSelectorForClass(cls, selector, true);
}

bool HVSwizzler::hasClassSwizzleForClass(Class cls, SEL selector)
{
    return static_cast<bool>(mangledSelectorForClass(cls, selector, false));
}

SEL HVSwizzler::mangledSelectorForSwizzledClass(Class cls, SEL selector)
{
    return mangledSelectorForClass(cls, selector, false);
}
