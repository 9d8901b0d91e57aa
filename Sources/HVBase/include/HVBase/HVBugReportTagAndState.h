// HVBugReportTagAndState.h: one tagged state string of a bug-report
// snapshot. Immutable; any thread.
#pragma once

#include <Foundation/NSString.h>

class NSDictionary;

class HVBugReportTagAndState : public NSObject {
    OBJC_CLASS(HVBugReportTagAndState, NSObject)
public:
    // initWithTag:state:. Both are copied; either may be nil.
    HVBugReportTagAndState(NSString* tag, NSString* state);

    NSString* tag() const { return m_tag.get(); }
    NSString* state() const { return m_state.get(); }

    // The case-insensitive comparison of the tags; a nil tag compares as
    // the empty string.
    NSComparisonResult compare(const HVBugReportTagAndState* other) const;
    // {tag: state}, the empty string standing in for a nil tag or state.
    Ref<NSDictionary> dictionaryRepresentation() const;

private:
    Ref<NSString> m_tag;
    Ref<NSString> m_state;
};
