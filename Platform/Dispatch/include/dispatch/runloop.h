// runloop.h: how the main run loop serves the main queue.
#pragma once

// The handler is called, on any thread, when the main queue gets work to do
// while none was announced; the main run loop then calls
// dispatch_main_queue_drain on the main thread. Work already pending when
// the handler is installed is announced at once.
void dispatch_main_queue_set_wakeup_handler(void (*handler)());
// Main thread only: runs the main queue's blocks that were pending when it
// was called. Does nothing inside a block of the main queue (a run loop
// nested in such a block does not drain it). True when a block ran.
bool dispatch_main_queue_drain();
