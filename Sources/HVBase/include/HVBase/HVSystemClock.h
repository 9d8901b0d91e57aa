// HVSystemClock.h: the current time behind a replaceable clock, and the
// time since boot. Any thread.
#pragma once

#include <Foundation/NSDate.h>

#include <cstdint>

class HVClock {
    OBJC_PROTOCOL(HVClock, NSObjectProtocol)
public:
    virtual ~HVClock() = default;
    virtual Ref<NSDate> now() const = 0;
};

class HVSystemClock : public NSObject, public HVClock {
    OBJC_CLASS(HVSystemClock, NSObject, HVClock)
public:
    // A new clock.
    static Ref<HVSystemClock> clock() { return make<HVSystemClock>(); }
    Ref<NSDate> now() const override { return NSDate::date(); }
};

class HVSystemUptime {
public:
    // Whole seconds since the kernel booted; -1 when the boot time cannot
    // be read or is 0.
    static int32_t now();
};
