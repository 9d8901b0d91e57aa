#include <HVBase/HVBugReportStateCollector.h>

#include <Foundation/NSArray.h>

#include <algorithm>

OBJC_REGISTER_CLASS(HVBugReportStateCollector)

void HVBugReportStateCollector::recordState(NSString* state, NSString* tag)
{
    auto record = make<HVBugReportTagAndState>(tag, state);
    OBJC_SYNCHRONIZED(this)
    m_state.push_back(std::move(record));
}

Ref<NSArray> HVBugReportStateCollector::sortedStateCollection()
{
    std::vector<Ref<HVBugReportTagAndState>> records;
    OBJC_SYNCHRONIZED(this)
    records = m_state;
    std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
        return a->compare(b.get()) == NSOrderedAscending;
    });
    auto result = NSMutableArray::arrayWithCapacity(NSUInteger(records.size()));
    for (auto& record : records)
        result->addObject(record.get());
    return result;
}
