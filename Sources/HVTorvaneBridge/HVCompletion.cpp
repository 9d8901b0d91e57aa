// HVCompletion.cpp: the reports of completions used wrongly.
#include <HVTorvaneBridge/HVCompletion.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVQueuePerformer.h>

#include <dispatch/queue.h>

namespace HVTorvaneBridgeDetail {

void reportCompletionWithoutPerformer()
{
    HVFailAssert("completion made without a performer: its block never runs");
}

void reportCompletionNotCalled()
{
    HVFailAssert("completion destroyed without having been called");
}

void reportCompletionCalledWithoutBlock(bool wasCalled)
{
    if (wasCalled)
        HVFailAssert("completion called more than once");
    else
        HVFailAssert("empty completion called");
}

void reportDeliveryDropped()
{
    HVFailAssert("completion's performer let go of it without running it");
}

void reportDeliveryRanTwice()
{
    HVFailAssert("completion's performer ran it more than once");
}

// Queue performers on a global queue are never current (such queues keep no
// queue-specific values); the queue running the block tells instead.
static bool runsOn(const Id<HVPerforming>& performer)
{
    if (performer->isCurrentPerformer())
        return true;
    auto* queuePerformer = dyn_cast<HVQueuePerformer>(performer.object());
    return queuePerformer && dispatch_get_current_queue().get() == queuePerformer->queue();
}

void checkDeliveryRunsOn(const Id<HVPerforming>& performer)
{
    HVAssertWithConditionText(runsOn(performer), "[performer isCurrentPerformer]", "completion ran off its performer");
}

}
