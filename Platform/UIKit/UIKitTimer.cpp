#include "UIKitTimer.h"

#include <CoreFoundation/CFDate.h>

void UIKitTimer::schedule(CFTimeInterval delay, std::function<void()> block)
{
    cancel();
    // The block runs after this holder forgot the timer, so that it may
    // schedule again.
    m_timer = CFRunLoopTimerCreateWithHandler(nullptr, CFAbsoluteTimeGetCurrent() + delay, 0, 0, 0, [this, block = std::move(block)](CFRunLoopTimerRef timer) {
        // The timer (and this handler) stay alive through the call, though
        // the holder lets go of it, and may itself go, in the block.
        Ref<CFRunLoopTimer> protectedTimer(timer);
        std::function<void()> run = block;
        if (m_timer.get() == timer)
            m_timer = nullptr;
        run();
    });
    CFRunLoopAddTimer(CFRunLoopGetMain(), m_timer.get(), kCFRunLoopCommonModes);
}

void UIKitTimer::cancel()
{
    if (!m_timer)
        return;
    CFRunLoopTimerInvalidate(m_timer.get());
    m_timer = nullptr;
}
