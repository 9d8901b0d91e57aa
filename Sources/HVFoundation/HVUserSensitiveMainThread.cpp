// HVUserSensitiveMainThread.cpp: the interaction count and the queue it
// suspends.
#include <HVFoundation/HVUserSensitiveMainThread.h>

#include <HVBase/HVAssert.h>

#include <Foundation/NSThread.h>

namespace {

constexpr const char* kQueueLabel = "HVScrollSensitiveViewController Queue";

int _userInteractionCount = 0;

} // namespace

dispatch_queue_s* HVUserSensitiveMainThreadQueue()
{
    static dispatch_queue_t queue = [] {
        dispatch_queue_t created = dispatch_queue_create(kQueueLabel, DISPATCH_QUEUE_SERIAL);
        dispatch_set_target_queue(created.get(), dispatch_get_main_queue().get());
        return created;
    }();
    return queue.get();
}

void HVUserSensitiveMainThreadBeginInteraction()
{
    HVCAssertMainThread();
    dispatch_queue_s* queue = HVUserSensitiveMainThreadQueue();
    ++_userInteractionCount;
    HVAssert(_userInteractionCount >= 0, "Scroll count cannot go below 0");
    HVAssert(_userInteractionCount <= 5, "Too many scrollers on screen, probably a bug!");
    if (_userInteractionCount == 1)
        dispatch_suspend(queue);
}

void HVUserSensitiveMainThreadEndInteraction()
{
    HVCAssertMainThread();
    dispatch_queue_s* queue = HVUserSensitiveMainThreadQueue();
    --_userInteractionCount;
    HVAssert(_userInteractionCount >= 0, "Scroll count cannot go below 0");
    HVAssert(_userInteractionCount <= 5, "Too many scrollers on screen, probably a bug!");
    if (_userInteractionCount < 0)
        _userInteractionCount = 0;
    else if (_userInteractionCount == 0)
        dispatch_resume(queue);
}

int HVUserSensitiveMainThreadInteractionCount()
{
    return _userInteractionCount;
}
