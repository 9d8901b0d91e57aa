// source.h: event sources.
//
// A source delivers events by running its event handler on its target
// queue, one handler at a time. Events that arrive while a handler is
// pending, running or the source is suspended are coalesced: the next
// handler sees them together through dispatch_source_get_data. A source is
// created suspended and delivers after its first dispatch_resume. An armed
// timer source stays alive until it is cancelled.
#pragma once

#include <dispatch/object.h>
#include <dispatch/time.h>

#include <cstdint>

enum dispatch_source_type_t {
    // Data is the sum of the merged values.
    DISPATCH_SOURCE_TYPE_DATA_ADD,
    // Data is the bitwise or of the merged values.
    DISPATCH_SOURCE_TYPE_DATA_OR,
    // Data is the number of firings since the last handler.
    DISPATCH_SOURCE_TYPE_TIMER,
};

// Nil for a non-zero handle or mask.
dispatch_source_t dispatch_source_create(dispatch_source_type_t type, uintptr_t handle, unsigned long mask, dispatch_queue_s* queue);
void dispatch_source_set_event_handler(dispatch_source_s* source, dispatch_block_t handler);
// Runs once on the target queue after cancellation, when no event handler
// runs any more; the source must have been resumed.
void dispatch_source_set_cancel_handler(dispatch_source_s* source, dispatch_block_t handler);
// No event handler starts after this; the handlers are then released.
void dispatch_source_cancel(dispatch_source_s* source);
long dispatch_source_testcancel(dispatch_source_s* source);
// In the event handler: the events it delivers.
unsigned long dispatch_source_get_data(dispatch_source_s* source);
// For the data sources; merging zero does nothing.
void dispatch_source_merge_data(dispatch_source_s* source, unsigned long value);
// First firing at `start` (its clock, monotonic or wall, is the timer's),
// then every `interval` nanoseconds; DISPATCH_TIME_FOREVER fires once.
// Intervals below a millisecond count as one millisecond. The leeway is
// accepted and ignored. Setting a timer again replaces the schedule.
void dispatch_source_set_timer(dispatch_source_s* source, dispatch_time_t start, uint64_t interval, uint64_t leeway);
