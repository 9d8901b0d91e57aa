// HVLazyState.cpp: one-time preparation on a per-object serial queue.
#include <HVFoundation/HVLazyState.h>

#include <HVBase/HVTrace.h>

#include <Foundation/NSObjCRuntime.h>
#include <Foundation/NSString.h>
#include <ObjC/Runtime.h>

OBJC_REGISTER_CLASS(HVLazyState)

namespace {

const char kLazyStateKey = 0;

// The application's reverse-domain prefix with the queue's own suffix.
#ifndef HV_REVERSE_DOMAIN_PREFIX
#define HV_REVERSE_DOMAIN_PREFIX "com.trellion"
#endif
constexpr const char* kSerialQueueLabel = HV_REVERSE_DOMAIN_PREFIX ".lazyinitializer";

}

HVLazyState::HVLazyState()
    : m_group(dispatch_group_create())
    , m_serialQueue(dispatch_queue_create(kSerialQueueLabel, DISPATCH_QUEUE_SERIAL))
{
}

Ref<HVLazyState> HVStartLazyStatePreparation(const Id<HVLazyInitializing>& object)
{
    Ref<HVLazyState> state;
    OBJC_SYNCHRONIZED(object.object())
    {
        state = cast<HVLazyState>(objc_getAssociatedObject(object.object(), &kLazyStateKey));
        if (!state) {
            state = make<HVLazyState>();
            objc_setAssociatedObject(object.object(), &kLazyStateKey, state.get(), OBJC_ASSOCIATION_RETAIN_NONATOMIC);
        }
    }
    if (!state->initialized()) {
        dispatch_group_async(state->m_group.get(), state->m_serialQueue.get(), [object, state] {
            if (state->initialized())
                return;
            HVThreadTraceBegin();
            Ref<HVTracer> tracer = HVTraceBegin("-[%@ prepareLazyState]", NSStringFromClass(object.object()->getClass()));
            state->m_lazyState = object->prepareLazyState();
            HVTraceEnd(tracer);
            state->setInitialized(true);
            HVThreadTraceEnd(NSSTR("HVDispatchLazyInit"));
        });
    }
    return state;
}

Ref<NSObject> HVWaitForLazyState(const Id<HVLazyInitializing>& object)
{
    Ref<HVLazyState> state = HVStartLazyStatePreparation(object);
    dispatch_group_wait(state->m_group.get(), DISPATCH_TIME_FOREVER);
    return state->m_lazyState;
}

void HVNotifyWhenLazyStateReady(const Id<HVLazyInitializing>& object, dispatch_queue_s* queue, const std::function<void(NSObject* state)>& block)
{
    Ref<HVLazyState> state = HVStartLazyStatePreparation(object);
    if (!block)
        return;
    dispatch_group_notify(state->m_group.get(), queue, [state, block] { block(state->m_lazyState.get()); });
}

bool HVHasLazyState(const Id<HVLazyInitializing>& object)
{
    bool hasState = false;
    OBJC_SYNCHRONIZED(object.object())
    {
        hasState = objc_getAssociatedObject(object.object(), &kLazyStateKey);
    }
    return hasState;
}
