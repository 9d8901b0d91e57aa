// HVBugReportStateCollector.h: gathers the tagged state strings that
// observers record while a bug-report snapshot is posted. Observers on
// several threads may record at once.
#pragma once

#include <HVBase/HVBugReportTagAndState.h>

#include <vector>

class NSArray;

class HVBugReportStateCollector : public NSObject {
    OBJC_CLASS(HVBugReportStateCollector, NSObject)
public:
    HVBugReportStateCollector() = default;

    // recordState:withTag:
    void recordState(NSString* state, NSString* tag);
    // The records (HVBugReportTagAndState) sorted case-insensitively by tag;
    // records with equal tags keep the order they were recorded in.
    Ref<NSArray> sortedStateCollection();

private:
    std::vector<Ref<HVBugReportTagAndState>> m_state; // under OBJC_SYNCHRONIZED(this)
};
