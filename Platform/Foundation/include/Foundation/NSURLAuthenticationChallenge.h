// NSURLAuthenticationChallenge.h: a challenge a connection puts to its
// delegate, and the protocol of the object that takes the answer.
//
// The delegate answers exactly once, from any thread, by calling one of the
// sender's methods with the challenge; later answers are ignored.
#pragma once

#include <Foundation/NSURLCredential.h>
#include <Foundation/NSURLProtectionSpace.h>
#include <ObjC/Id.h>

class NSError;
class NSURLAuthenticationChallenge;
class NSURLResponse;

class NSURLAuthenticationChallengeSender {
    OBJC_PROTOCOL(NSURLAuthenticationChallengeSender)
public:
    virtual ~NSURLAuthenticationChallengeSender() = default;
    // useCredential:forAuthenticationChallenge: — for a server-trust
    // challenge, a credential made with credentialForTrust of the
    // challenge's trust accepts the server whatever the trust store says.
    virtual void useCredential(NSURLCredential* credential, NSURLAuthenticationChallenge* challenge) = 0;
    virtual void continueWithoutCredentialForAuthenticationChallenge(NSURLAuthenticationChallenge* challenge) = 0;
    virtual void cancelAuthenticationChallenge(NSURLAuthenticationChallenge* challenge) = 0;
    // Optional: as if the delegate had not been asked.
    virtual void performDefaultHandlingForAuthenticationChallenge(NSURLAuthenticationChallenge* challenge) { }
    virtual void rejectProtectionSpaceAndContinueWithChallenge(NSURLAuthenticationChallenge* challenge) { }
};

class NSURLAuthenticationChallenge : public NSObject {
    OBJC_CLASS(NSURLAuthenticationChallenge, NSObject)
public:
    // initWithProtectionSpace:proposedCredential:previousFailureCount:failureResponse:error:sender:
    NSURLAuthenticationChallenge(NSURLProtectionSpace* protectionSpace, NSURLCredential* proposedCredential,
        NSInteger previousFailureCount, NSURLResponse* failureResponse, NSError* error,
        Id<NSURLAuthenticationChallengeSender> sender);
    ~NSURLAuthenticationChallenge() override;

    NSURLProtectionSpace* protectionSpace() const { return m_protectionSpace.get(); }
    NSURLCredential* proposedCredential() const { return m_proposedCredential.get(); }
    NSInteger previousFailureCount() const { return m_previousFailureCount; }
    NSURLResponse* failureResponse() const { return m_failureResponse.get(); }
    NSError* error() const { return m_error.get(); }
    const Id<NSURLAuthenticationChallengeSender>& sender() const { return m_sender; }

private:
    Ref<NSURLProtectionSpace> m_protectionSpace;
    Ref<NSURLCredential> m_proposedCredential;
    NSInteger m_previousFailureCount;
    Ref<NSURLResponse> m_failureResponse;
    Ref<NSError> m_error;
    Id<NSURLAuthenticationChallengeSender> m_sender;
};
