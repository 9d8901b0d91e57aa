// HVLogResponseDescription.cpp
#include <HVNetworker/HVLogResponseDescription.h>

#include "HVRedaction.h"

#include <Foundation/NSDictionary.h>
#include <Foundation/NSURLResponse.h>

OBJC_REGISTER_CLASS(HVLogResponseDescription)

HVLogResponseDescription::HVLogResponseDescription(NSHTTPURLResponse* response, NSObject* content)
    : m_response(response)
    , m_content(content)
{
}

HVLogResponseDescription::~HVLogResponseDescription() = default;

void HVLogResponseDescription::setResponse(NSHTTPURLResponse* response)
{
    m_response = response;
}

Ref<NSString> HVLogResponseDescription::formattedResponseAndContent() const
{
    // The response's own description lists its header fields; cookies and
    // authorization values are written redacted.
    Ref<NSString> response;
    if (m_response) {
        response = NSString::stringWithFormat("<%@: %p> { URL: %@ } { status code: %d, headers %@ }", NSSTR("NSHTTPURLResponse"), m_response.get(),
            HVRedactedURLString(m_response->URL()), m_response->statusCode(), HVRedactedHeaders(m_response->allHeaderFields()));
    }
    return NSString::stringWithFormat("%@\n%@", response, m_content);
}
