// NSOperation.h: a unit of work run once, usually by an operation queue.
#pragma once

#include <Foundation/NSString.h>
#include <ObjC/Lock.h>

#include <atomic>
#include <functional>
#include <vector>

class NSArray;

// The state may be read from any thread.
class NSOperation : public NSObject {
    OBJC_CLASS(NSOperation, NSObject)
public:
    NSOperation();
    ~NSOperation() override;

    // Runs main() on the calling thread unless the operation was cancelled,
    // then finishes and runs the completion block. Starting an operation
    // that is executing or finished raises NSInvalidArgumentException.
    virtual void start();
    // The work; the default does nothing.
    virtual void main() { }
    // Marks the operation cancelled; main() checks isCancelled to stop early,
    // and an operation cancelled before it starts finishes without running.
    virtual void cancel();

    bool isCancelled() const { return m_cancelled.load(std::memory_order_acquire); }
    bool isExecuting() const { return m_executing.load(std::memory_order_acquire); }
    bool isFinished() const { return m_finished.load(std::memory_order_acquire); }
    bool isReady() const { return true; }
    bool isConcurrent() const { return false; }

    // Blocks the calling thread until the operation has finished.
    void waitUntilFinished();

    std::function<void()> completionBlock() const;
    // Run once, on the thread that finished the operation, after it finished.
    void setCompletionBlock(std::function<void()> block);

private:
    friend class NSOperationQueue;
    // Set by the queue that takes the operation.
    bool markEnqueued();

    mutable Lock m_lock;
    Condition m_finishedCondition;
    std::function<void()> m_completionBlock GUARDED_BY(m_lock);
    std::atomic<bool> m_cancelled { false };
    std::atomic<bool> m_executing { false };
    std::atomic<bool> m_finished { false };
    bool m_enqueued GUARDED_BY(m_lock) { false };
};

// Runs its blocks one after the other.
class NSBlockOperation : public NSOperation {
    OBJC_CLASS(NSBlockOperation, NSOperation)
public:
    NSBlockOperation() = default;
    ~NSBlockOperation() override;

    static Ref<NSBlockOperation> blockOperationWithBlock(std::function<void()> block);
    // Adding a block once the operation started raises
    // NSInvalidArgumentException.
    void addExecutionBlock(std::function<void()> block);
    std::vector<std::function<void()>> executionBlocks() const;

    void main() override;

private:
    mutable Lock m_blocksLock;
    std::vector<std::function<void()>> m_blocks GUARDED_BY(m_blocksLock);
};
