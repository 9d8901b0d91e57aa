// WorkerPool.h: the threads that run the global queues' blocks.
#pragma once

namespace dispatch_detail {

class Queue;
struct WorkItem;

// A bounded pool. An item is handed to an idle thread, or to a new one
// while there are fewer than the bound, so blocks that wait for each other
// do not starve; idle threads end after a while. Higher priorities are
// served first.
namespace WorkerPool {
void enqueue(Queue* globalQueue, WorkItem* item);
}

}
