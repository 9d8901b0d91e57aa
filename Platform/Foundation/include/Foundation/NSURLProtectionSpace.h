// NSURLProtectionSpace.h: the server or realm an authentication challenge
// is for; a server-trust challenge's space carries the server trust
// (NSURLServerTrust.h). Immutable; may be shared between threads.
#pragma once

#include <Foundation/NSString.h>
#include <Foundation/NSURLServerTrust.h>

extern NSString* const NSURLProtectionSpaceHTTP;
extern NSString* const NSURLProtectionSpaceHTTPS;
extern NSString* const NSURLAuthenticationMethodDefault;
extern NSString* const NSURLAuthenticationMethodHTTPBasic;
extern NSString* const NSURLAuthenticationMethodHTTPDigest;
extern NSString* const NSURLAuthenticationMethodServerTrust;

class NSURLProtectionSpace : public NSObject {
    OBJC_CLASS(NSURLProtectionSpace, NSObject)
public:
    // initWithHost:port:protocol:realm:authenticationMethod:
    NSURLProtectionSpace(NSString* host, NSInteger port, NSString* protocol, NSString* realm, NSString* authenticationMethod);
    // The protection space of a server-trust challenge.
    NSURLProtectionSpace(NSString* host, NSInteger port, NSString* protocol, SecTrust* serverTrust);
    ~NSURLProtectionSpace() override;

    NSString* host() const { return m_host.get(); }
    NSInteger port() const { return m_port; }
    NSString* protocol() const { return m_protocol.get(); }
    NSString* realm() const { return m_realm.get(); }
    NSString* authenticationMethod() const { return m_authenticationMethod.get(); }
    bool receivesCredentialSecurely() const;
    // Set for NSURLAuthenticationMethodServerTrust only.
    SecTrust* serverTrust() const { return m_serverTrust.get(); }

private:
    Ref<NSString> m_host;
    NSInteger m_port;
    Ref<NSString> m_protocol;
    Ref<NSString> m_realm;
    Ref<NSString> m_authenticationMethod;
    Ref<SecTrust> m_serverTrust;
};
