// EventLoopBenchmark.cpp: costs of the loop's building blocks: loop
// callbacks, cross-thread functions, timeouts and buffer queues.
#include <mossbank/io/IOBufQueue.h>
#include <mossbank/io/async/AsyncTimeout.h>
#include <mossbank/io/async/EventBase.h>
#include <mossbank/io/async/EventHandler.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

using mossbank::EventBase;

namespace {

class CountingCallback : public EventBase::LoopCallback {
public:
    CountingCallback(EventBase* base, int64_t runs)
        : base_(base)
        , remaining_(runs)
    {
    }
    void runLoopCallback() noexcept override
    {
        if (--remaining_ > 0)
            base_->runInLoop(this);
    }

private:
    EventBase* base_;
    int64_t remaining_;
};

// A normal read handler on a pipe that never becomes readable: keeps the
// loop running until released.
class KeepAlive : public mossbank::EventHandler {
public:
    explicit KeepAlive(EventBase* base)
        : EventHandler(base)
    {
        int fds[2];
        if (pipe(fds) != 0)
            abort();
        readFd_ = fds[0];
        writeFd_ = fds[1];
        changeHandlerFD(readFd_);
        registerHandler(READ | PERSIST);
    }
    ~KeepAlive() override
    {
        unregisterHandler();
        close(readFd_);
        close(writeFd_);
    }
    void handlerReady(uint16_t) noexcept override {}

private:
    int readFd_;
    int writeFd_;
};

class RearmingTimeout : public mossbank::AsyncTimeout {
public:
    RearmingTimeout(EventBase* base, int64_t runs)
        : AsyncTimeout(base)
        , remaining_(runs)
    {
    }
    void timeoutExpired() noexcept override
    {
        if (--remaining_ > 0)
            scheduleTimeout(0u);
    }

private:
    int64_t remaining_;
};

} // namespace

// One loop iteration per callback: libevent's non-blocking pass plus the
// loop-callback pass.
static void BM_LoopCallbackPerIteration(benchmark::State& state)
{
    for (auto _ : state) {
        EventBase base;
        CountingCallback callback(&base, state.range(0));
        base.runInLoop(&callback);
        base.loop();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoopCallbackPerIteration)->Arg(10000);

// Functions queued from other threads through the notification queue.
static void BM_RunInEventBaseThreadFromThreads(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    const int perThread = 20000;
    for (auto _ : state) {
        EventBase base;
        auto keepAlive = std::make_unique<KeepAlive>(&base);
        int done = 0;
        std::vector<std::thread> producers;
        for (int t = 0; t < threads; ++t) {
            producers.emplace_back([&] {
                for (int i = 0; i < perThread; ++i) {
                    base.runInEventBaseThread([&] {
                        if (++done == threads * perThread)
                            keepAlive->unregisterHandler();
                    });
                }
            });
        }
        base.loop();
        for (auto& p : producers)
            p.join();
    }
    state.SetItemsProcessed(state.iterations() * threads * perThread);
}
BENCHMARK(BM_RunInEventBaseThreadFromThreads)->Arg(1)->Arg(4)->UseRealTime();

// Zero-delay timeouts re-armed from their own expiry.
static void BM_TimeoutRearm(benchmark::State& state)
{
    for (auto _ : state) {
        EventBase base;
        RearmingTimeout timeout(&base, state.range(0));
        timeout.scheduleTimeout(0u);
        base.loop();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TimeoutRearm)->Arg(10000);

// Appending small chunks to a queue and splitting them off again.
static void BM_IOBufQueueAppendSplit(benchmark::State& state)
{
    const size_t chunk = static_cast<size_t>(state.range(0));
    std::vector<char> bytes(chunk, 'x');
    mossbank::IOBufQueue queue(mossbank::IOBufQueue::cacheChainLength());
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i)
            queue.appendBytes(bytes.data(), bytes.size());
        auto front = queue.split(queue.chainLength());
        benchmark::DoNotOptimize(front.get());
    }
    state.SetBytesProcessed(state.iterations() * 64 * static_cast<int64_t>(chunk));
}
BENCHMARK(BM_IOBufQueueAppendSplit)->Arg(16)->Arg(1460);

BENCHMARK_MAIN();
