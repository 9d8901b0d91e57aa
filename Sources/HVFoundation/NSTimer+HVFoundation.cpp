#include <HVFoundation/NSTimer+HVFoundation.h>

#include <ObjC/Reflection.h>

#include <Foundation/NSRunLoop.h>
#include <ObjC/Runtime.h>

namespace {

// A timer's block as its user info. Immutable.
class HVTimerBlock : public NSObject {
    OBJC_CLASS(HVTimerBlock, NSObject)
public:
    explicit HVTimerBlock(std::function<void()> block) : m_block(std::move(block)) { }
    void run() const { m_block(); }

private:
    const std::function<void()> m_block;
};

// The target of block timers; answers "_performBlockForTimer:".
class HVTimerBlockTarget : public NSObject {
    OBJC_CLASS(HVTimerBlockTarget, NSObject)
public:
    static HVTimerBlockTarget* shared()
    {
        static HVTimerBlockTarget* const target = make<HVTimerBlockTarget>().leakRef();
        return target;
    }
    void performBlockForTimer(NSTimer* timer) { hv::_performBlockForTimer(timer); }
};

}

OBJC_REGISTER_CLASS(HVTimerBlock)
OBJC_REGISTER_CLASS(HVTimerBlockTarget, .methods = { objc_method<&HVTimerBlockTarget::performBlockForTimer, "_performBlockForTimer:">() })

namespace hv {

Ref<NSTimer> timerWithTimeInterval(NSTimeInterval interval, bool repeats, std::function<void()> block)
{
    Ref<HVTimerBlock> userInfo = block ? make<HVTimerBlock>(std::move(block)) : nullptr;
    return NSTimer::timerWithTimeInterval(interval, HVTimerBlockTarget::shared(), SELECTOR(_performBlockForTimer:), userInfo.get(), repeats);
}

Ref<NSTimer> scheduledTimerWithTimeInterval(NSTimeInterval interval, bool repeats, std::function<void()> block)
{
    Ref<NSTimer> timer = timerWithTimeInterval(interval, repeats, std::move(block));
    NSRunLoop::currentRunLoop()->addTimer(timer, NSDefaultRunLoopMode);
    return timer;
}

void _performBlockForTimer(NSTimer* timer)
{
    if (!timer || !timer->isValid())
        return;
    // The block may invalidate the timer, which drops the user info.
    Ref<HVTimerBlock> block(dyn_cast<HVTimerBlock>(timer->userInfo()));
    if (block)
        block->run();
}

} // namespace hv
