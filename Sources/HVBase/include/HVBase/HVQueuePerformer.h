// HVQueuePerformer.h: a performer on a dispatch queue.
//
// Immutable after creation and usable from any thread. Every performer made
// on one queue answers isCurrentPerformer for blocks running on that queue
// (or on a queue that targets it): the queue carries one identifier, made
// by the first performer on it, that all of them compare with.
#pragma once

#include <HVBase/HVPerforming.h>

#include <Foundation/NSString.h>
#include <dispatch/queue.h>

class HVQueuePerformer : public NSObject, public HVPerforming {
    OBJC_CLASS(HVQueuePerformer, NSObject, HVPerforming)
public:
    // initWithQueue:. A nil queue is a programming error (non-fatal
    // assertion): the performer then has no queue and is never current.
    explicit HVQueuePerformer(dispatch_queue_s* queue);
    ~HVQueuePerformer() override;

    // The shared performer of the main queue, made once.
    static HVQueuePerformer* mainQueuePerformer();
    // The shared performer of the default-priority global queue, made once
    // as a T: the first caller decides the class of the shared instance.
    template<class T = HVQueuePerformer>
    static HVQueuePerformer* globalDefaultPerformer()
    {
        return globalDefaultPerformerWithFactory([](dispatch_queue_s* queue) -> Ref<HVQueuePerformer> { return queuePerformerWithQueue<T>(queue); });
    }
    // A new performer of class T on the queue.
    template<class T = HVQueuePerformer>
    static Ref<T> queuePerformerWithQueue(dispatch_queue_s* queue) { return make<T>(queue); }

    dispatch_queue_s* queue() const { return m_queue.get(); }

    void performBlock(std::function<void()> block) override;
    // Must not be called from the performer's own serial queue by contract;
    // when it is (isCurrentPerformer), the block runs at once instead of
    // deadlocking.
    void performBlockAndWait(std::function<void()> block) override;
    bool isCurrentPerformer() const override;

    // Equal when both run on the same queue object.
    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;

private:
    static HVQueuePerformer* globalDefaultPerformerWithFactory(Ref<HVQueuePerformer> (*factory)(dispatch_queue_s*));

    const dispatch_queue_t m_queue;
    // The queue's identifier (its queue-specific value); compared by identity.
    Ref<NSString> m_queueIdentifier;
};
