// HVTorvaneHandOff.h: work handed between the stack's loop thread and the
// system's performers.
//
// The networking stack runs one event loop on one thread; system code runs
// on performers (queues, run-loop threads). Work crosses in either direction
// as a callable that may be move-only (it may own a buffer chain or an
// HVCompletion). It is moved, never copied, runs at most once, and what it
// captured is destroyed where it ran, right after it ran. Neither direction
// waits, so the loop thread never blocks on a performer.
//
//   // any thread -> the loop thread
//   HVRunInEventBaseThread(*eventBase, [body = HVIOBufFromData(data)]() mutable { send(std::move(body)); });
//   // the loop thread -> the caller's performer
//   HVPerformAsync(callbackPerformer, [data = HVDataFromIOBuf(chain.get())] { deliver(data); });
#pragma once

#include <HVBase/HVPerforming.h>

#include <ObjC/Id.h>
#include <mossbank/io/async/EventBase.h>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace HVTorvaneBridgeDetail {

// `work` as a copyable block: the copies share it; the first call moves it
// out, runs it and destroys it, later calls do nothing.
template<class Work>
std::function<void()> onceBlock(Work&& work)
{
    using Stored = std::decay_t<Work>;
    static_assert(std::is_invocable_v<Stored&>, "the work takes no arguments");
    auto slot = std::make_shared<std::optional<Stored>>(std::forward<Work>(work));
    return [slot] {
        if (!slot->has_value())
            return;
        Stored taken = std::move(**slot);
        slot->reset();
        taken();
    };
}

}

// Runs `work` once on the loop thread of `eventBase`, at the end of a loop
// iteration; never synchronously, also when called on that thread. Any
// thread; returns at once. False when the base refused the hand-off (an
// allocation failed): `work` has then been destroyed unrun on the calling
// thread. Work still queued when the base is destroyed is destroyed unrun.
template<class Work>
bool HVRunInEventBaseThread(mossbank::EventBase& eventBase, Work&& work)
{
    return eventBase.runInEventBaseThread(HVTorvaneBridgeDetail::onceBlock(std::forward<Work>(work)));
}

// Hands `work` to `performer`, which runs it once, later; returns at once.
// Any thread, the loop thread in particular. A nil performer drops the work
// (destroyed on the calling thread); work that the performer never runs (its
// thread has ended, its event base went away) is destroyed unrun wherever
// the performer lets go of it.
template<class Work>
void HVPerformAsync(const Id<HVPerforming>& performer, Work&& work)
{
    std::function<void()> block = HVTorvaneBridgeDetail::onceBlock(std::forward<Work>(work));
    if (performer)
        performer->performBlock(std::move(block));
}
