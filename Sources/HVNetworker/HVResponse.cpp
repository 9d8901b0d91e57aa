// HVResponse.cpp
#include <HVNetworker/HVResponse.h>

#include <HVBase/NSObject+HVBase.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSNull.h>

OBJC_REGISTER_CLASS(HVResponse)

HVResponse::HVResponse(const Id<HVRequest>& request, NSDictionary* headers, NSObject* content)
    : m_request(request)
    , m_content(content)
{
    if (!request)
        NSException::raise(NSInvalidArgumentException, "request cannot be nil.");
    if (!headers)
        NSException::raise(NSInvalidArgumentException, "headers cannot be nil.");
    m_headers = headers->copy();
}

HVResponse::~HVResponse() = default;

void HVResponse::setHeaders(NSDictionary* headers)
{
    m_headers = headers ? Ref<NSDictionary>(headers->copy()) : nullptr;
}

Ref<NSString> HVResponse::description() const
{
    return hv::hv_description(this, NSDictionary::dictionaryWithKeysAndObjects({
        { NSSTR("request"), m_request ? m_request.object() : static_cast<NSObject*>(NSNull::null()) },
        { NSSTR("headers"), m_headers ? static_cast<NSObject*>(m_headers.get()) : NSNull::null() },
        { NSSTR("content"), m_content ? m_content.get() : static_cast<NSObject*>(NSNull::null()) },
    }));
}
