// HVCompletion.h: a completion handler bound to the performer it runs on.
//
// The caller makes it with the performer its result must reach and a block,
// and hands it (moves it) to the code that does the work, on any thread.
// That code calls it once with the result; the block then runs on the
// performer, later: never synchronously, also when called on the performer
// itself. The block and the arguments are destroyed on the performer right
// after the block returned. Move-only: one party owns it at a time, and
// calling it uses it up, as the call site shows:
//
//   HVCompletion<Ref<NSData>, Ref<NSError>> completion(callbackPerformer, [](NSData* data, NSError* error) { ... });
//   HVRunInEventBaseThread(*eventBase, [completion = std::move(completion)]() mutable {
//       std::unique_ptr<mossbank::IOBuf> chain = ...;   // on the loop thread
//       std::move(completion)(HVDataFromIOBuf(chain.get()), nullptr);
//   });
//
// Arguments cross threads, so they are values or Ref<T>, never pointers or
// references. Mistakes are non-fatal assertions, and the code goes on:
// calling a completion twice, or calling an empty (default-made or moved-
// from) one, does nothing; one destroyed without having been called; a
// performer that runs the block off its context or twice (the second run
// does nothing); a performer that never runs it because its context is gone
// (a thread that ended, an invalidated event base). Nothing then runs on
// the gone context: the block and the arguments are destroyed wherever the
// performer lets go of them.
#pragma once

#include <HVBase/HVPerforming.h>

#include <ObjC/Id.h>

#include <atomic>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

namespace HVTorvaneBridgeDetail {

void reportCompletionWithoutPerformer();
void reportCompletionNotCalled();
void reportCompletionCalledWithoutBlock(bool wasCalled);
void reportDeliveryDropped();
void reportDeliveryRanTwice();
void checkDeliveryRunsOn(const Id<HVPerforming>& performer);

template<class... Args>
class CompletionBlock {
public:
    virtual ~CompletionBlock() = default;
    virtual void call(Args&&... arguments) = 0;
};

template<class Block, class... Args>
class CompletionBlockOf final : public CompletionBlock<Args...> {
public:
    explicit CompletionBlockOf(Block&& block) : m_block(std::move(block)) { }
    explicit CompletionBlockOf(const Block& block) : m_block(block) { }
    void call(Args&&... arguments) override { m_block(std::move(arguments)...); }

private:
    Block m_block;
};

// One call on its way to the performer: runs there once, or reports that
// the performer let go of it unrun.
template<class... Args>
class CompletionDelivery {
public:
    CompletionDelivery(Id<HVPerforming> performer, std::unique_ptr<CompletionBlock<Args...>> block, std::tuple<Args...> arguments)
        : m_performer(std::move(performer))
        , m_block(std::move(block))
        , m_arguments(std::move(arguments))
    {
    }
    ~CompletionDelivery()
    {
        if (!m_hasRun.load())
            reportDeliveryDropped();
    }

    void run()
    {
        if (m_hasRun.exchange(true)) {
            reportDeliveryRanTwice();
            return;
        }
        checkDeliveryRunsOn(m_performer);
        std::unique_ptr<CompletionBlock<Args...>> block = std::move(m_block);
        std::tuple<Args...> arguments = std::move(m_arguments);
        std::apply([&](Args&... values) { block->call(std::move(values)...); }, arguments);
    }

private:
    Id<HVPerforming> m_performer;
    std::unique_ptr<CompletionBlock<Args...>> m_block;
    std::tuple<Args...> m_arguments;
    std::atomic<bool> m_hasRun { false };
};

}

template<class... Args>
class HVCompletion {
    static_assert(((!std::is_pointer_v<Args> && !std::is_reference_v<Args>) && ...),
        "completion arguments cross threads: pass values or Ref<T>, not pointers or references");

public:
    // Empty: nothing to call.
    HVCompletion() = default;
    // A nil performer is a programming error (non-fatal assertion): the
    // block is then never run.
    template<class Block, class = std::enable_if_t<std::is_invocable_v<std::decay_t<Block>&, Args&&...>>>
    HVCompletion(Id<HVPerforming> performer, Block&& block)
        : m_performer(std::move(performer))
        , m_block(std::make_unique<HVTorvaneBridgeDetail::CompletionBlockOf<std::decay_t<Block>, Args...>>(std::forward<Block>(block)))
    {
        if (!m_performer)
            HVTorvaneBridgeDetail::reportCompletionWithoutPerformer();
    }

    HVCompletion(HVCompletion&& other) noexcept
        : m_performer(std::move(other.m_performer))
        , m_block(std::move(other.m_block))
        , m_wasCalled(std::exchange(other.m_wasCalled, false))
    {
    }
    // The completion assigned over is destroyed: reported when it was not
    // called.
    HVCompletion& operator=(HVCompletion&& other) noexcept
    {
        if (this != &other) {
            HVCompletion replaced(std::move(*this));
            m_performer = std::move(other.m_performer);
            m_block = std::move(other.m_block);
            m_wasCalled = std::exchange(other.m_wasCalled, false);
        }
        return *this;
    }
    HVCompletion(const HVCompletion&) = delete;
    HVCompletion& operator=(const HVCompletion&) = delete;

    ~HVCompletion()
    {
        if (m_block)
            HVTorvaneBridgeDetail::reportCompletionNotCalled();
    }

    // Hands the arguments to the performer, where the block runs with them.
    // Any thread; returns at once.
    void operator()(Args... arguments) &&
    {
        if (!m_block) {
            HVTorvaneBridgeDetail::reportCompletionCalledWithoutBlock(m_wasCalled);
            return;
        }
        m_wasCalled = true;
        Id<HVPerforming> performer = std::move(m_performer);
        std::unique_ptr<HVTorvaneBridgeDetail::CompletionBlock<Args...>> block = std::move(m_block);
        if (!performer)
            return;
        auto delivery = std::make_shared<HVTorvaneBridgeDetail::CompletionDelivery<Args...>>(performer, std::move(block), std::tuple<Args...>(std::move(arguments)...));
        performer->performBlock([delivery] { delivery->run(); });
    }

    // Whether it still waits for its call.
    explicit operator bool() const { return m_block != nullptr; }

private:
    Id<HVPerforming> m_performer;
    std::unique_ptr<HVTorvaneBridgeDetail::CompletionBlock<Args...>> m_block;
    bool m_wasCalled { false };
};
