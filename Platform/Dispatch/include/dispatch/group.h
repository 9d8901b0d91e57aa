// group.h: groups count outstanding work; notifications and waits follow
// the count reaching zero.
#pragma once

#include <dispatch/object.h>
#include <dispatch/time.h>

dispatch_group_t dispatch_group_create();
void dispatch_group_enter(dispatch_group_s* group);
// Leaving more often than entering is a programming error and aborts.
void dispatch_group_leave(dispatch_group_s* group);
// dispatch_async of the block with the group entered until it has run.
void dispatch_group_async(dispatch_group_s* group, dispatch_queue_s* queue, dispatch_block_t block);
// Submits the block to the queue once the group is empty (at once when it
// is empty now).
void dispatch_group_notify(dispatch_group_s* group, dispatch_queue_s* queue, dispatch_block_t block);
// 0 once the group is empty; non-zero when the time-out passed first.
long dispatch_group_wait(dispatch_group_s* group, dispatch_time_t timeout);
