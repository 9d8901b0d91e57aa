// HVBaseHelpers.h: background tasks, Base64 text, server timestamps, block
// timing, byte counts, main-thread blocks, cancelable dispatch and feedback
// source names. Any thread.
#pragma once

#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSString.h>
#include <UIKit/UIApplication.h>
#include <dispatch/dispatch.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

// Runs the block at once inside a background task; the block (or the
// expiration) ends the task with the end block, possibly later. Returns the
// task's identifier, invalid when the block has already ended it.
UIBackgroundTaskIdentifier HVPerformInBackgroundTask(const std::function<void(UIBackgroundTaskIdentifier, std::function<void()> endTask)>& block);

// Standard Base64 with "=" padding and no line breaks.
Ref<NSString> HVBase64StringFromData(NSData* data);
// Nil for non-ASCII text, characters outside the alphabet or a lone
// character before "="; whitespace is skipped and padding is optional.
Ref<NSData> HVDataFromBase64String(NSString* string);

// Seconds since 1970 from a number or a string, fractions dropped.
Ref<NSDate> HVDateFromTimestamp(NSObject* timestamp);

// Seconds the block took, by the monotonic media clock.
double HVMeasureBlockDuration(const std::function<void()>& block);

// "NKB", "NMB" or "NGB", rounded.
Ref<NSString> HVStringFromByteCount(uint64_t byteCount);

// Runs the blocks in order on the main thread: now when called there,
// otherwise later from the main queue.
void HVPerformBlocksOnMainThread(const std::vector<std::function<void()>>& blocks);

class HVCancelable {
    OBJC_PROTOCOL(HVCancelable, NSObjectProtocol)
public:
    virtual ~HVCancelable() = default;
    virtual void cancel() = 0;
};

class HVDispatchCancelerWithAtomic : public NSObject, public HVCancelable {
    OBJC_CLASS(HVDispatchCancelerWithAtomic, NSObject, HVCancelable)
public:
    HVDispatchCancelerWithAtomic();
    ~HVDispatchCancelerWithAtomic() override;

    void cancel() override { m_wasCanceled.store(true); }
    bool wasCanceled() const { return m_wasCanceled.load(); }

private:
    std::atomic<bool> m_wasCanceled { false };
};

// Queues the block and returns its canceler; the block always runs and is
// told whether it was cancelled first.
Id<HVCancelable> HVDispatchAsyncCancelable(dispatch_queue_t queue, std::function<void(bool wasCanceled)> block);

// The name of where a post, comment or like was made; nil when unknown.
Ref<NSString> HVFeedbackSourceName(NSInteger source);
