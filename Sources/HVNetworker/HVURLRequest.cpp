// HVURLRequest.cpp
#include <HVNetworker/HVURLRequest.h>

#include "HVRedaction.h"

#include <HVBase/HVAssert.h>

#include <Foundation/NSURL.h>

OBJC_REGISTER_CLASS(HVURLRequest)

HVURLRequest::HVURLRequest(NSURL* URL)
    : m_URL(URL ? URL->copy() : nullptr)
{
    HVAssert(URL);
}

HVURLRequest::~HVURLRequest() = default;

bool HVURLRequest::isEqual(const NSObject* other) const
{
    if (other == this)
        return true;
    auto* request = dyn_cast<HVURLRequest>(other);
    if (!request)
        return false;
    return m_URL == request->m_URL || (m_URL && m_URL->isEqual(request->m_URL.get()));
}

NSUInteger HVURLRequest::hash() const
{
    return m_URL ? m_URL->hash() : 0;
}

Ref<NSString> HVURLRequest::debugDescription() const
{
    return NSString::stringWithFormat("%@ URL:%@", HVNetworkRequest::debugDescription().get(), HVRedactedURLString(m_URL.get()).get());
}
