// HVLogarithmicBucketizer.h: counts unsigned samples in buckets whose lower
// bounds are powers of two, between a lower and an upper threshold.
//
// Samples below the first bucket count in it, samples above the last in the
// last. No lock: one owner on one queue.
#pragma once

#include <ObjC/NSObject.h>

#include <vector>

class NSMutableDictionary;

class HVLogarithmicBucketizer : public NSObject {
    OBJC_CLASS(HVLogarithmicBucketizer, NSObject)
public:
    // initRoundingBelow:andAbove:. The upper threshold must not be below the
    // lower one.
    HVLogarithmicBucketizer(uint32_t minThreshold, uint32_t maxThreshold);

    void addSample(uint32_t sample);
    bool isEmpty() const { return !m_sampleCount; }
    NSUInteger bucketCount() const { return static_cast<NSUInteger>(m_bucket.size()); }
    // A new dictionary: "<prefix>_<lower bound>" = count for each bucket and
    // "<prefix>_Total" = the number of samples.
    Ref<NSMutableDictionary> copyToHashWithPrefix(NSString* prefix) const;
    void reset();
    Ref<NSString> description() const override;

    uint32_t minThreshold() const { return m_minThreshold; }
    uint32_t maxThreshold() const { return m_maxThreshold; }
    uint32_t sampleCount() const { return m_sampleCount; }

private:
    uint32_t m_minThreshold;
    uint32_t m_maxThreshold;
    int32_t m_rightShift;
    std::vector<uint32_t> m_bucket;
    uint32_t m_sampleCount { 0 };
};
