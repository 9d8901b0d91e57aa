// UIKitTimer.h: one-shot timers of UIKit's own on the main run loop, in
// the common modes (so they also fire while a touch tracks), on the media
// clock's schedule (a test's manual clock moves them). Private to UIKit.
#pragma once

#include <CoreFoundation/CFRunLoop.h>

#include <functional>

class UIKitTimer {
public:
    UIKitTimer() = default;
    ~UIKitTimer() { cancel(); }
    UIKitTimer(const UIKitTimer&) = delete;
    UIKitTimer& operator=(const UIKitTimer&) = delete;

    // Fires `block` once, `delay` seconds from now, replacing a scheduled one.
    void schedule(CFTimeInterval delay, std::function<void()> block);
    void cancel();
    bool isScheduled() const { return m_timer; }

private:
    Ref<CFRunLoopTimer> m_timer;
};
