// HVEventBasePerformer.h: the stack's loop thread as a performer.
//
// Lets system code that speaks HVPerforming (completions, dispatchers) run
// blocks on the thread that runs an event base's loop. Blocks handed over
// from one thread run in that order, at the end of a loop iteration, never
// synchronously. Usable from any thread.
//
// The event base is not owned. Its owner calls invalidate() before it
// destroys the base; from then on blocks are dropped (destroyed unrun on the
// calling thread) and waits return at once. Blocks the base still held when
// it was destroyed are destroyed unrun, and a wait for one of them returns.
#pragma once

#include <HVBase/HVPerforming.h>

#include <ObjC/Lock.h>
#include <ObjC/NSObject.h>

#include <functional>

namespace mossbank {
class EventBase;
}

class HVEventBasePerformer : public NSObject, public HVPerforming {
    OBJC_CLASS(HVEventBasePerformer, NSObject, HVPerforming)
public:
    // A nil base is a programming error (non-fatal assertion): the performer
    // then drops every block.
    explicit HVEventBasePerformer(mossbank::EventBase* eventBase);
    ~HVEventBasePerformer() override;

    void performBlock(std::function<void()> block) override EXCLUDES(m_lock);
    // On the loop thread the block runs at once. Elsewhere it runs on the
    // loop thread and this returns once it ran or was dropped; until a loop
    // runs the base, that is a wait.
    void performBlockAndWait(std::function<void()> block) override EXCLUDES(m_lock);
    // Only on the thread of the base's running loop.
    bool isCurrentPerformer() const override EXCLUDES(m_lock);

    // Lets go of the event base. Any thread; once it returns, no call of this
    // performer touches the base.
    void invalidate() EXCLUDES(m_lock);

private:
    void handOver(std::function<void()> onceBlock) EXCLUDES(m_lock);

    mutable Lock m_lock;
    mossbank::EventBase* m_eventBase GUARDED_BY(m_lock);
};
