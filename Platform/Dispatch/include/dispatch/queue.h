// queue.h: queues.
//
// Serial queues run one block at a time in submission order; concurrent
// queues start blocks in submission order and run them side by side, except
// barriers, which run alone. Every queue has a target queue: its blocks run
// on behalf of the target (serially so for a serial target) and end on a
// global queue, whose blocks run on a bounded pool of worker threads, or on
// the main queue, whose blocks run on the main thread when the main run loop
// drains it. Queue-specific data is looked up through the target chain.
#pragma once

#include <dispatch/object.h>
#include <dispatch/time.h>

#include <cstddef>

struct dispatch_queue_attr_s {
    bool isConcurrent;
};
using dispatch_queue_attr_t = const dispatch_queue_attr_s*;
inline constexpr dispatch_queue_attr_s dispatch_queue_attr_concurrent { true };
inline constexpr dispatch_queue_attr_t DISPATCH_QUEUE_SERIAL = nullptr;
inline constexpr dispatch_queue_attr_t DISPATCH_QUEUE_CONCURRENT = &dispatch_queue_attr_concurrent;

using dispatch_queue_priority_t = long;
inline constexpr dispatch_queue_priority_t DISPATCH_QUEUE_PRIORITY_HIGH = 2;
inline constexpr dispatch_queue_priority_t DISPATCH_QUEUE_PRIORITY_DEFAULT = 0;
inline constexpr dispatch_queue_priority_t DISPATCH_QUEUE_PRIORITY_LOW = -2;
inline constexpr dispatch_queue_priority_t DISPATCH_QUEUE_PRIORITY_BACKGROUND = INT16_MIN;

// dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL): the current queue's.
inline constexpr dispatch_queue_s* DISPATCH_CURRENT_QUEUE_LABEL = nullptr;

// The main thread is the process's initial thread.
int pthread_main_np();

// A new queue targeting the default-priority global queue; the label may be
// null.
dispatch_queue_t dispatch_queue_create(const char* label, dispatch_queue_attr_t attr);
// The queue's label ("" for none); lives as long as the queue.
const char* dispatch_queue_get_label(dispatch_queue_s* queue);

dispatch_queue_t dispatch_get_main_queue();
// The global concurrent queue of a priority; an unknown priority gives nil.
dispatch_queue_t dispatch_get_global_queue(long identifier, unsigned long flags);
// The queue whose block is running on this thread; outside any block, the
// main queue on the main thread and the default-priority global queue
// elsewhere.
dispatch_queue_t dispatch_get_current_queue();

void dispatch_async(dispatch_queue_s* queue, dispatch_block_t block);
void dispatch_async_f(dispatch_queue_s* queue, void* context, dispatch_function_t work);
// Runs the block and returns after it ran. On a queue whose blocks end on
// the main queue, the block runs on the main thread; on any other queue it
// runs on the calling thread. Waiting for a serial queue the calling thread
// is already running (itself or through a target) aborts, as it can never
// return.
void dispatch_sync(dispatch_queue_s* queue, dispatch_block_t block);
void dispatch_sync_f(dispatch_queue_s* queue, void* context, dispatch_function_t work);
// On a concurrent queue the block runs alone: after the blocks submitted
// before it ended and before those submitted after it start. On other queues
// these are dispatch_async and dispatch_sync.
void dispatch_barrier_async(dispatch_queue_s* queue, dispatch_block_t block);
void dispatch_barrier_sync(dispatch_queue_s* queue, dispatch_block_t block);
// Submits the block at `when` (FOREVER: never).
void dispatch_after(dispatch_time_t when, dispatch_queue_s* queue, dispatch_block_t block);
// Calls block(0) ... block(iterations - 1), side by side on a concurrent
// queue, and returns when all have returned.
void dispatch_apply(size_t iterations, dispatch_queue_s* queue, const std::function<void(size_t)>& block);

// Queue-specific data. Setting a new value (or nil) for a key hands the old
// one to its destructor on the default-priority global queue, as does the
// queue's destruction. dispatch_get_specific looks at the current queue
// (see dispatch_get_current_queue) and then at the queues it targets.
void dispatch_queue_set_specific(dispatch_queue_s* queue, const void* key, void* context, dispatch_function_t destructor);
void* dispatch_queue_get_specific(dispatch_queue_s* queue, const void* key);
void* dispatch_get_specific(const void* key);
