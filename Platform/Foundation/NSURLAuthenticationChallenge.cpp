// NSURLAuthenticationChallenge.cpp
#include <Foundation/NSURLAuthenticationChallenge.h>

#include <Foundation/NSError.h>
#include <Foundation/NSURLResponse.h>

OBJC_REGISTER_CLASS(NSURLAuthenticationChallenge)

NSURLAuthenticationChallenge::NSURLAuthenticationChallenge(NSURLProtectionSpace* protectionSpace,
    NSURLCredential* proposedCredential, NSInteger previousFailureCount, NSURLResponse* failureResponse, NSError* error,
    Id<NSURLAuthenticationChallengeSender> sender)
    : m_protectionSpace(protectionSpace)
    , m_proposedCredential(proposedCredential)
    , m_previousFailureCount(previousFailureCount)
    , m_failureResponse(failureResponse)
    , m_error(error)
    , m_sender(std::move(sender))
{
}

NSURLAuthenticationChallenge::~NSURLAuthenticationChallenge() = default;
