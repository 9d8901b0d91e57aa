// HVAggregatedProgress.h: the weighted average of other progress values.
//
// Any thread: a spin lock guards the lists and is held only to change or
// copy them, never while a part is asked for its value.
#pragma once

#include <HVFoundation/HVProgress.h>

#include <atomic>
#include <vector>

class HVAggregatedProgress : public NSObject, public HVProgressProtocol {
    OBJC_CLASS(HVAggregatedProgress, NSObject, HVProgressProtocol)
public:
    HVAggregatedProgress() = default;

    // Weight 1.0.
    void addProgress(const Id<HVProgressProtocol>& part);
    // A nil part or a weight not above zero (NaN included) raises
    // NSInvalidArgumentException. A part may be added more than once.
    void addProgress(const Id<HVProgressProtocol>& part, double weight);
    // Removes the first entry equal to the part; a nil part raises, an
    // absent one is reported (non-fatal assertion).
    void removeProgress(const Id<HVProgressProtocol>& part);
    // 1.0 without parts; else the sum of part × weight / total weight.
    double progress() const override;

private:
    void lock() const;
    void unlock() const;

    std::vector<Id<HVProgressProtocol>> m_progressList;
    std::vector<double> m_weightList;
    mutable std::atomic<uint32_t> m_lock { 0 };
};
