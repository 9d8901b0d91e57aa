// HVSwizzler.h: replaces methods of existing classes with blocks, through
// the runtime's method tables, and undoes each replacement by its ID.
//
// Only dynamic sends (objc_msgSend, performSelector) see a swizzle; the
// block reaches the replaced implementation by sending the generated
// selector to its receiver.
#pragma once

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

// One replacement. Equal when the class and the selector are.
class HVSwizzle : public NSObject {
    OBJC_CLASS(HVSwizzle, NSObject)
public:
    HVSwizzle();
    HVSwizzle(Class cls, SEL selector);
    ~HVSwizzle() override;

    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    Ref<NSString> description() const override;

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
    uint32_t addInstanceSwizzle(Class cls, SEL selector, HVSwizzleBlock block);
    void removeSwizzle(uint32_t swizzleID);
    void removeSwizzles();

    bool hasInstanceSwizzleForClass(Class cls, SEL selector);
    // The selector that runs the replaced implementation; empty when there
    // is no live swizzle for exactly this class and selector.
    SEL mangledSelectorForSwizzledInstance(Class cls, SEL selector);

private:
    SEL mangledSelectorForClass(Class cls, SEL selector, bool instance);
    void lock();
    void unlock();

    Ref<NSMutableSet> m_swizzles;
    Ref<NSMutableDictionary> m_idSwizzleMap;
    std::atomic<uint32_t> m_lastID { 0 };
    std::atomic_flag m_lock = ATOMIC_FLAG_INIT;
};
