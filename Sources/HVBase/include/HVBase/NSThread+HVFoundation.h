// NSThread+HVFoundation.h: a thread as a performer.
//
// The category's instance methods are free functions that take the thread
// first; HVThreadPerformer is the thread seen through HVPerforming. Blocks
// handed to a thread other than the main thread run when that thread runs
// its run loop, in the order they were handed over.
#pragma once

#include <HVBase/HVPerforming.h>

#include <Foundation/NSThread.h>

#include <functional>

namespace hv {

// On the main thread: asynchronously on the main queue. Otherwise the block
// is performed on the thread's run loop (selector "_performBlock:").
void performBlock(NSThread* thread, std::function<void()> block);
// At once when the thread is the calling thread; otherwise as performBlock,
// waiting until the block has run.
void performBlockAndWait(NSThread* thread, std::function<void()> block);
// Whether the thread is the calling thread.
bool isCurrentPerformer(NSThread* thread);

// A body for a thread that serves as a performer (+runRunLoopThreadWithPreamble:):
// names the POSIX thread after the thread object, runs the preamble (may be
// empty), then runs the thread's run loop in the default mode until it is
// stopped (CFRunLoopStop).
void runRunLoopThreadWithPreamble(const std::function<void()>& preamble);

} // namespace hv

class HVThreadPerformer : public NSObject, public HVPerforming {
    OBJC_CLASS(HVThreadPerformer, NSObject, HVPerforming)
public:
    explicit HVThreadPerformer(NSThread* thread);
    ~HVThreadPerformer() override;

    NSThread* thread() const { return m_thread.get(); }

    void performBlock(std::function<void()> block) override { hv::performBlock(m_thread, std::move(block)); }
    void performBlockAndWait(std::function<void()> block) override { hv::performBlockAndWait(m_thread, std::move(block)); }
    bool isCurrentPerformer() const override { return hv::isCurrentPerformer(m_thread); }

    // Equal when both perform on the same thread.
    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;

private:
    const Ref<NSThread> m_thread;
};
