// HVSwizzler.h: replaces methods of existing classes with blocks, through
// the runtime's method tables, and undoes each replacement by its ID.
//
// Only dynamic sends (objc_msgSend, performSelector, objc_msgSendClass)
// see a swizzle; the block reaches the replaced implementation by sending
// the generated selector to its receiver. The runtime has no metaclasses: a
// class swizzle changes the class's class-method table.
#pragma once

#include <ObjC/Lock.h>
#include <ObjC/NSObject.h>
#include <ObjC/Runtime.h>

#include <atomic>
#include <cstdint>
#include <functional>

class NSMutableDictionary;
class NSMutableSet;

// The ID returned when nothing was swizzled.
inline constexpr uint32_t kHVSwizzleInvalid = 0xFFFFFFFFu;

// The replacement: the receiver and the method's own arguments; its result
// is the method's result.
using HVSwizzleBlock = std::function<Ref<NSObject>(NSObject* self, NSObject* argument1, NSObject* argument2)>;
// The same for a class method: the receiver is the class.
using HVClassSwizzleBlock = std::function<Ref<NSObject>(Class self, NSObject* argument1, NSObject* argument2)>;

// One replacement. Equal when the class, the selector and the kind are (the
// kind stands for the metaclass of a class swizzle).
class HVSwizzle : public NSObject {
    OBJC_CLASS(HVSwizzle, NSObject)
public:
    HVSwizzle();
    HVSwizzle(Class cls, SEL selector);
    ~HVSwizzle() override;

    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    Ref<NSString> description() const override;

    // The class whose instance table (instance) or class-method table changed.
    Class cls { nullptr };
    SEL selector;
    SEL mangledSelector;
    bool instance { false };
    Method method { nullptr };
    Method mangledMethod { nullptr };
    uint32_t ID { kHVSwizzleInvalid };
};

class HVSwizzler : public NSObject {
    OBJC_CLASS(HVSwizzler, NSObject)
public:
    HVSwizzler();
    // Undoes all its swizzles.
    ~HVSwizzler() override;

    // Made on first use and kept for the process.
    static HVSwizzler* sharedInstance();

    // Replaces the instance method `selector` of `cls` (its own entry, or one
    // added to it for an inherited method: the superclass keeps its own).
    // kHVSwizzleInvalid when the class has no dynamically callable method of
    // that name, the selector is a generated one, or it is already swizzled.
    // The generated method gets the replaced method's type encoding.
    uint32_t addInstanceSwizzle(Class cls, SEL selector, HVSwizzleBlock block);
    // The same for a class method (class_getClassMethod, objc_msgSendClass).
    uint32_t addClassSwizzle(Class cls, SEL selector, HVClassSwizzleBlock block);
    void removeSwizzle(uint32_t swizzleID);
    void removeSwizzles();

    bool hasInstanceSwizzleForClass(Class cls, SEL selector);
    bool hasClassSwizzleForClass(Class cls, SEL selector);
    // The selector that runs the replaced implementation; empty when there
    // is no live swizzle of that kind for exactly this class and selector.
    SEL mangledSelectorForSwizzledInstance(Class cls, SEL selector);
    SEL mangledSelectorForSwizzledClass(Class cls, SEL selector);

private:
    template<class Implementation>
    uint32_t addSwizzle(Class cls, SEL selector, Implementation implementation, bool instance);
    SEL mangledSelectorForClass(Class cls, SEL selector, bool instance) EXCLUDES(m_lock);

    Lock m_lock;
    Ref<NSMutableSet> m_swizzles GUARDED_BY(m_lock);
    Ref<NSMutableDictionary> m_idSwizzleMap GUARDED_BY(m_lock);
    std::atomic<uint32_t> m_lastID { 0 };
};
