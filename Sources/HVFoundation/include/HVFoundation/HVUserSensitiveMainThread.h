// HVUserSensitiveMainThread.h: a serial queue on the main queue that is held
// back while views are scrolling.
//
// Work that would make scrolling stutter goes on this queue; every scrolling
// view counts as one interaction and the queue runs only while the count is
// 0. Main thread only.
#pragma once

#include <dispatch/dispatch.h>

// The queue, created once.
dispatch_queue_s* HVUserSensitiveMainThreadQueue();
// One more scrolling view; the queue is suspended when the count leaves 0.
void HVUserSensitiveMainThreadBeginInteraction();
// One scrolling view less; the queue resumes when the count returns to 0.
void HVUserSensitiveMainThreadEndInteraction();
// The current number of interactions.
int HVUserSensitiveMainThreadInteractionCount();
