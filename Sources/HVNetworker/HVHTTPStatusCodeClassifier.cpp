// HVHTTPStatusCodeClassifier.cpp
#include <HVNetworker/HVHTTPStatusCodeClassifier.h>

#include <Foundation/NSException.h>
#include <Foundation/NSURLResponse.h>

OBJC_REGISTER_CLASS(HVHTTPStatusCodeClassifier)

HVHTTPStatusCodeClassifier::HVHTTPStatusCodeClassifier(NSHTTPURLResponse* response)
    : m_HTTPURLResponse(response)
{
    if (!response)
        NSException::raise(NSInvalidArgumentException, "HTTPURLResponse cannot be  nil");
}

HVHTTPStatusCodeClassifier::~HVHTTPStatusCodeClassifier() = default;

bool HVHTTPStatusCodeClassifier::isHTTPError(NSHTTPURLResponse* response)
{
    NSInteger status = response ? response->statusCode() : 0;
    return status < 200 || status > 299;
}

void HVHTTPStatusCodeClassifier::classifyStatusCode()
{
    Id<HVHTTPStatusCodeClassifierDelegate> delegate = this->delegate();
    if (!delegate)
        return;
    NSInteger status = m_HTTPURLResponse->statusCode();
    if (isHTTPError(m_HTTPURLResponse))
        delegate->HTTPStatusCodeError(status);
    else
        delegate->HTTPStatusCodeSuccess(status);
}
