// semaphore.h: counting semaphores.
#pragma once

#include <dispatch/object.h>
#include <dispatch/time.h>

// Nil for a negative value.
dispatch_semaphore_t dispatch_semaphore_create(long value);
// 0 once the count was taken; non-zero when the time-out passed first.
long dispatch_semaphore_wait(dispatch_semaphore_s* semaphore, dispatch_time_t timeout);
// Non-zero when a waiting thread was woken.
long dispatch_semaphore_signal(dispatch_semaphore_s* semaphore);
