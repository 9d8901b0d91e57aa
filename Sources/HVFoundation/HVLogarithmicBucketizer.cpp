// HVLogarithmicBucketizer.cpp: power-of-two buckets of samples.
#include <HVFoundation/HVLogarithmicBucketizer.h>

#include <HVBase/HVAssert.h>
#include <HVBase/NSObject+HVBase.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>

OBJC_REGISTER_CLASS(HVLogarithmicBucketizer)

namespace {

// floor(log2 value), 0 for 0 and 1.
int32_t floorLog2(uint32_t value)
{
    int32_t result = 0;
    while (value > 1) {
        value >>= 1;
        ++result;
    }
    return result;
}

}

HVLogarithmicBucketizer::HVLogarithmicBucketizer(uint32_t minThreshold, uint32_t maxThreshold)
    : m_minThreshold(minThreshold)
    , m_maxThreshold(maxThreshold)
    , m_rightShift(floorLog2(minThreshold))
{
    HVAssert(maxThreshold >= minThreshold, "Upper threshold %u is below lower threshold %u", maxThreshold, minThreshold);
    // An inverted pair still gets one bucket rather than a negative count.
    int32_t count = floorLog2(maxThreshold) - m_rightShift + 1;
    m_bucket.assign(static_cast<size_t>(count > 1 ? count : 1), 0);
}

void HVLogarithmicBucketizer::addSample(uint32_t sample)
{
    int32_t index = floorLog2(sample) - m_rightShift;
    if (index < 0)
        index = 0;
    int32_t last = static_cast<int32_t>(m_bucket.size()) - 1;
    if (index > last)
        index = last;
    ++m_bucket[static_cast<size_t>(index)];
    ++m_sampleCount;
}

Ref<NSMutableDictionary> HVLogarithmicBucketizer::copyToHashWithPrefix(NSString* prefix) const
{
    Ref<NSMutableDictionary> hash = NSMutableDictionary::dictionaryWithCapacity(static_cast<NSUInteger>(m_bucket.size() + 1));
    for (size_t k = 0; k < m_bucket.size(); ++k) {
        uint32_t lowerBound = 1u << (m_rightShift + static_cast<int32_t>(k));
        hash->setObject(NSNumber::numberWithUnsignedInt(m_bucket[k]), NSString::stringWithFormat("%@_%u", prefix, lowerBound));
    }
    hash->setObject(NSNumber::numberWithUnsignedInt(m_sampleCount), NSString::stringWithFormat("%@_Total", prefix));
    return hash;
}

void HVLogarithmicBucketizer::reset()
{
    std::fill(m_bucket.begin(), m_bucket.end(), 0u);
    m_sampleCount = 0;
}

Ref<NSString> HVLogarithmicBucketizer::description() const
{
    Ref<NSMutableDictionary> hash = copyToHashWithPrefix(NSSTR("bucket"));
    return hv::hv_description(this, hash.get());
}
