// HVTrashCollector.h: discards files and directory trees at once by moving
// them into a trash directory (under a fresh random name), and deletes the
// trash's contents later, while the application is in the background, in
// cancellable batches under a background task.
//
// Collecting runs on the caller's thread; emptying runs on a serial queue
// of low priority and stops when the application comes back to the
// foreground. The trash is "<prefix>.trash" in the temporary directory.
#pragma once

#include <Foundation/NSString.h>
#include <dispatch/queue.h>

#include <atomic>

class NSError;
class NSURL;

class HVTrashCollector : public NSObject {
    OBJC_CLASS(HVTrashCollector, NSObject)
public:
    // The trash directory is made now; without one, collecting fails.
    explicit HVTrashCollector(NSString* trashDirectoryPath = nullptr);
    ~HVTrashCollector() override;

    static HVTrashCollector* sharedCollector();

    // Moves the item into the trash; false (with the file manager's error)
    // when it stays where it was.
    bool collectURL(NSURL* url, Ref<NSError>* error);
    void startEmptyingTrash();
    void willEnterForeground() { setNeedsCancel(true); }
    // One emptying run on the calling thread: YES when the trash was found
    // empty, NO when cancelled.
    bool _emptyTrash();

    bool needsCancel() const { return m_needsCancel.load(std::memory_order_seq_cst); }
    void setNeedsCancel(bool needsCancel) { m_needsCancel.store(needsCancel, std::memory_order_seq_cst); }
    NSString* trashDirectoryPath() const { return m_trashDirectoryPath.get(); }

private:
    Ref<dispatch_queue_s> m_queue;
    std::atomic<bool> m_needsCancel { false };
    Ref<NSString> m_trashDirectoryPath;
    Ref<NSObject> m_foregroundObserver;
    Ref<NSObject> m_backgroundObserver;
};
