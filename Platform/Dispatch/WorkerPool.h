// WorkerPool.h: the threads that run the global queues' blocks.
#pragma once

namespace dispatch_detail {

class Queue;
struct WorkItem;

// A bounded pool: one thread per processor, and more (up to a bound) while
// the running blocks are blocked and items wait, so blocks that wait for
// each other do not starve. Idle threads end after a while. Higher
// priorities are served first.
namespace WorkerPool {
void enqueue(Queue* globalQueue, WorkItem&& item);
// Whether items wait for a thread (a hint, read without the pool's lock).
bool hasWaitingItems();
}

}
