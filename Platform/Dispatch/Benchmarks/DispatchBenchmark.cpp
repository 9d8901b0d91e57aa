// DispatchBenchmark.cpp: dispatch_async throughput and main-queue latency,
// and a serial queue side by side with a plain one-thread queue.
#include <dispatch/dispatch.h>
#include <dispatch/thread.h>

#include <CoreFoundation/CFRunLoop.h>

#include <Testing/SideBySide.h>

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace {

constexpr int kBlocksPerIteration = 10000;

// Posts a batch of small blocks and waits until the last one ran.
void postBatch(dispatch_queue_s* queue, std::atomic<int>& counter, dispatch_semaphore_s* finished)
{
    counter = 0;
    for (int i = 0; i < kBlocksPerIteration; ++i) {
        dispatch_async(queue, [&counter, finished] {
            if (counter.fetch_add(1, std::memory_order_relaxed) + 1 == kBlocksPerIteration)
                dispatch_semaphore_signal(finished);
        });
    }
    dispatch_semaphore_wait(finished, DISPATCH_TIME_FOREVER);
}

void asyncThroughput(benchmark::State& state, dispatch_queue_attr_t attr)
{
    dispatch_queue_t queue = dispatch_queue_create("benchmark", attr);
    dispatch_semaphore_t finished = dispatch_semaphore_create(0);
    std::atomic<int> counter { 0 };
    for (auto _ : state)
        postBatch(queue, counter, finished);
    state.SetItemsProcessed(state.iterations() * kBlocksPerIteration);
}

void BM_AsyncSerialQueue(benchmark::State& state)
{
    asyncThroughput(state, DISPATCH_QUEUE_SERIAL);
}
BENCHMARK(BM_AsyncSerialQueue)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AsyncConcurrentQueue(benchmark::State& state)
{
    asyncThroughput(state, DISPATCH_QUEUE_CONCURRENT);
}
BENCHMARK(BM_AsyncConcurrentQueue)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AsyncGlobalQueue(benchmark::State& state)
{
    dispatch_semaphore_t finished = dispatch_semaphore_create(0);
    std::atomic<int> counter { 0 };
    for (auto _ : state)
        postBatch(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), counter, finished);
    state.SetItemsProcessed(state.iterations() * kBlocksPerIteration);
}
BENCHMARK(BM_AsyncGlobalQueue)->Unit(benchmark::kMillisecond)->UseRealTime();

// From a worker's post to the block running on the main thread, while the
// main run loop sleeps in its default mode.
void BM_MainQueueLatency(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        std::atomic<bool> ran { false };
        Clock::time_point posted, received;
        dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&] {
            posted = Clock::now();
            dispatch_async(dispatch_get_main_queue(), [&] {
                received = Clock::now();
                ran = true;
            });
        });
        while (!ran)
            CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1, true);
        state.SetIterationTime(std::chrono::duration<double>(received - posted).count());
    }
}
BENCHMARK(BM_MainQueueLatency)->UseManualTime()->Unit(benchmark::kMicrosecond);

// MARK: - Side by side with a plain one-thread queue

// The peer: one thread taking blocks from a deque under a mutex, woken
// through a condition variable.
class PlainQueue {
public:
    PlainQueue()
    {
        m_thread = dispatch_thread_start_joinable([this] { run(); });
    }
    ~PlainQueue()
    {
        {
            std::lock_guard<std::mutex> held(m_mutex);
            m_isStopping = true;
        }
        m_changed.notify_one();
        dispatch_thread_join(m_thread);
    }

    void async(std::function<void()> block)
    {
        {
            std::lock_guard<std::mutex> held(m_mutex);
            m_blocks.push_back(std::move(block));
        }
        m_changed.notify_one();
    }

private:
    void run()
    {
        for (;;) {
            std::function<void()> block;
            {
                std::unique_lock<std::mutex> held(m_mutex);
                m_changed.wait(held, [&] { return m_isStopping || !m_blocks.empty(); });
                if (m_blocks.empty())
                    return;
                block = std::move(m_blocks.front());
                m_blocks.pop_front();
            }
            block();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_blocks;
    bool m_isStopping { false };
    pthread_t m_thread;
};

// The blocks' counter, on a cache line of its own: the running thread writes
// it for every block, and the posting thread must not pay for that on the
// lines it reads.
struct alignas(64) Count {
    size_t ran { 0 };
    size_t expected { 0 };
    dispatch_semaphore_s* finished { nullptr };
};

// Tiny blocks posted from one thread, each counting; the last one signals.
// Both sides post the same block and wait the same way. The block captures
// one pointer (its closure fits inside std::function: the queues' own cost)
// or also three words of padding (a closure on the heap, allocated by the
// posting thread and freed by the running one on both sides).
template<bool withHeapClosure>
void serialQueueVersusPlainQueue(benchmark::State& state)
{
    dispatch_queue_t queue = dispatch_queue_create("benchmark.serial", DISPATCH_QUEUE_SERIAL);
    PlainQueue peer;
    dispatch_semaphore_t finished = dispatch_semaphore_create(0);
    Count count;
    count.finished = finished;
    auto post = [&](auto&& async, size_t blocks) {
        count.ran = 0;
        count.expected = blocks;
        Count* shared = &count;
        for (size_t i = 0; i < blocks; ++i) {
            if constexpr (withHeapClosure) {
                std::array<size_t, 3> padding { i, i, i };
                async([shared, padding] {
                    if (++shared->ran == shared->expected + padding[0] - padding[1])
                        dispatch_semaphore_signal(shared->finished);
                });
            } else {
                async([shared] {
                    if (++shared->ran == shared->expected)
                        dispatch_semaphore_signal(shared->finished);
                });
            }
        }
        dispatch_semaphore_wait(finished, DISPATCH_TIME_FOREVER);
    };
    for (auto _ : state) {
        SideBySide result = compareSideBySide(
            [&](size_t blocks) { post([&](dispatch_block_t block) { dispatch_async(queue, std::move(block)); }, blocks); },
            [&](size_t blocks) { post([&](std::function<void()> block) { peer.async(std::move(block)); }, blocks); },
            200000);
        reportSideBySide(state, result);
    }
}

void SerialQueueVersusPlainQueue(benchmark::State& state)
{
    serialQueueVersusPlainQueue<false>(state);
}
BENCHMARK(SerialQueueVersusPlainQueue)->Iterations(1)->Unit(benchmark::kMillisecond);

void SerialQueueVersusPlainQueueHeapClosure(benchmark::State& state)
{
    serialQueueVersusPlainQueue<true>(state);
}
BENCHMARK(SerialQueueVersusPlainQueueHeapClosure)->Iterations(1)->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv)
{
    // Benchmarks run on the process's initial thread, the main thread.
    CFRunLoopGetMain();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
