// NSOperationQueue.h: runs operations on dispatch queues, at most
// maxConcurrentOperationCount at a time, in the order they were added.
//
// The main queue runs its operations one at a time on the main thread (when
// the main run loop drains the main dispatch queue); other queues run theirs
// on the dispatch worker threads. A queue may be used from any thread.
#pragma once

#include <Foundation/NSOperation.h>

#include <deque>

class dispatch_queue_s;

enum : NSInteger {
    NSOperationQueueDefaultMaxConcurrentOperationCount = -1,
};

class NSOperationQueue : public NSObject {
    OBJC_CLASS(NSOperationQueue, NSObject)
public:
    NSOperationQueue();
    ~NSOperationQueue() override;

    static NSOperationQueue* mainQueue();
    // The queue running the current operation; on the main thread outside
    // any operation the main queue; nil elsewhere.
    static NSOperationQueue* currentQueue();

    // An operation joins one queue once; adding it again, or adding a
    // finished or executing one, raises NSInvalidArgumentException.
    void addOperation(NSOperation* operation);
    void addOperations(const NSArray* operations, bool waitUntilFinished);
    void addOperationWithBlock(std::function<void()> block);

    // The operations that have not finished, in the order they were added.
    Ref<NSArray> operations() const;
    NSUInteger operationCount() const;

    // -1 (the default) lets the system choose; 1 makes a serial queue. The
    // main queue stays serial.
    NSInteger maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(NSInteger count);

    Ref<NSString> name() const;
    void setName(NSString* name);

    // Cancels the operations in the queue; those not yet started finish
    // without running.
    void cancelAllOperations();
    // Blocks the calling thread until the queue is empty. Waiting on the
    // main thread for the main queue is a programming error (it would never
    // return).
    void waitUntilAllOperationsAreFinished();

private:
    struct MainQueueTag { };
    explicit NSOperationQueue(MainQueueTag);
    void startOperationsLocked(std::vector<Ref<NSOperation>>& toStart) REQUIRES(m_lock);
    void submit(std::vector<Ref<NSOperation>> operations);
    void run(NSOperation* operation);

    mutable Lock m_lock;
    Condition m_emptyCondition;
    std::vector<Ref<NSOperation>> m_operations GUARDED_BY(m_lock); // not finished, in order
    std::deque<Ref<NSOperation>> m_pending GUARDED_BY(m_lock); // not started
    NSInteger m_running GUARDED_BY(m_lock) { 0 };
    NSInteger m_maxConcurrentOperationCount GUARDED_BY(m_lock) { NSOperationQueueDefaultMaxConcurrentOperationCount };
    Ref<NSString> m_name GUARDED_BY(m_lock);
    bool m_isMainQueue { false };
};
