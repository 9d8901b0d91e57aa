#include <HVBase/HVBugReportTagAndState.h>

#include <Foundation/NSDictionary.h>

OBJC_REGISTER_CLASS(HVBugReportTagAndState)

static Ref<NSString> copyOrNil(NSString* string)
{
    return string ? NSString::stringWithString(string) : nullptr;
}

static NSString* orEmpty(NSString* string)
{
    return string ? string : NSSTR("");
}

HVBugReportTagAndState::HVBugReportTagAndState(NSString* tag, NSString* state)
    : m_tag(copyOrNil(tag))
    , m_state(copyOrNil(state))
{
}

NSComparisonResult HVBugReportTagAndState::compare(const HVBugReportTagAndState* other) const
{
    return orEmpty(m_tag.get())->caseInsensitiveCompare(other ? orEmpty(other->m_tag.get()) : NSSTR(""));
}

Ref<NSDictionary> HVBugReportTagAndState::dictionaryRepresentation() const
{
    return NSDictionary::dictionaryWithObject(orEmpty(m_state.get()), orEmpty(m_tag.get()));
}
