// SideBySide.h: measuring our code against a peer doing the same work, in
// one process, in alternating rounds, so that both see the same machine.
//
//   SideBySide result = compareSideBySide(
//       [&](size_t n) { for (size_t i = 0; i < n; ++i) ours(); },
//       [&](size_t n) { for (size_t i = 0; i < n; ++i) peer(); },
//       100000);
//   reportSideBySide(state, result);   // in a Google Benchmark body
//
// The ratio is ours over the peer's throughput (the peer's time over ours):
// above 1 we are faster. Each round runs both once with the same count; the
// order within a round alternates; the result is the median of the rounds.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

struct SideBySide {
    double ratio { 0 };        // median of peer time / our time
    double oursPerOperation { 0 }; // median nanoseconds per operation
    double peerPerOperation { 0 };
};

inline SideBySide compareSideBySide(const std::function<void(size_t)>& ours, const std::function<void(size_t)>& peer, size_t operations, int rounds = 15)
{
    using Clock = std::chrono::steady_clock;
    auto time = [&](const std::function<void(size_t)>& work) {
        auto start = Clock::now();
        work(operations);
        return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / double(operations);
    };
    // One warm-up round each.
    time(ours);
    time(peer);
    std::vector<double> ratios, oursTimes, peerTimes;
    for (int round = 0; round < rounds; ++round) {
        double oursTime, peerTime;
        if (round % 2) {
            peerTime = time(peer);
            oursTime = time(ours);
        } else {
            oursTime = time(ours);
            peerTime = time(peer);
        }
        ratios.push_back(peerTime / oursTime);
        oursTimes.push_back(oursTime);
        peerTimes.push_back(peerTime);
    }
    auto median = [](std::vector<double> values) {
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    };
    return { median(ratios), median(oursTimes), median(peerTimes) };
}

// Google Benchmark counters for a result (the benchmark runs once).
template<class State>
void reportSideBySide(State& state, const SideBySide& result)
{
    state.counters["ratio"] = result.ratio;
    state.counters["ours_ns"] = result.oursPerOperation;
    state.counters["peer_ns"] = result.peerPerOperation;
}
