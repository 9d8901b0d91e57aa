// DispatchBenchmark.cpp: dispatch_async throughput and main-queue latency.
#include <dispatch/dispatch.h>

#include <CoreFoundation/CFRunLoop.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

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
