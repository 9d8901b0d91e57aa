// NSURLProtectionSpace.cpp: protection spaces.
#include <Foundation/NSURLProtectionSpace.h>

NSString* const NSURLProtectionSpaceHTTP = NSString::constantString("http");
NSString* const NSURLProtectionSpaceHTTPS = NSString::constantString("https");
NSString* const NSURLAuthenticationMethodDefault = NSString::constantString("NSURLAuthenticationMethodDefault");
NSString* const NSURLAuthenticationMethodHTTPBasic = NSString::constantString("NSURLAuthenticationMethodDefault");
NSString* const NSURLAuthenticationMethodHTTPDigest = NSString::constantString("NSURLAuthenticationMethodHTTPDigest");
NSString* const NSURLAuthenticationMethodServerTrust = NSString::constantString("NSURLAuthenticationMethodServerTrust");

OBJC_REGISTER_CLASS(NSURLProtectionSpace)

NSURLProtectionSpace::NSURLProtectionSpace(NSString* host, NSInteger port, NSString* protocol, NSString* realm, NSString* authenticationMethod)
    : m_host(host ? host->copy() : nullptr)
    , m_port(port)
    , m_protocol(protocol ? protocol->copy() : nullptr)
    , m_realm(realm ? realm->copy() : nullptr)
    , m_authenticationMethod(authenticationMethod ? authenticationMethod->copy() : Ref<NSString>(NSURLAuthenticationMethodDefault))
{
}

NSURLProtectionSpace::NSURLProtectionSpace(NSString* host, NSInteger port, NSString* protocol, SecTrust* serverTrust)
    : NSURLProtectionSpace(host, port, protocol, nullptr, NSURLAuthenticationMethodServerTrust)
{
    m_serverTrust = serverTrust;
}

NSURLProtectionSpace::~NSURLProtectionSpace() = default;

bool NSURLProtectionSpace::receivesCredentialSecurely() const
{
    return (m_protocol && m_protocol->isEqualToString(NSURLProtectionSpaceHTTPS))
        || (m_authenticationMethod && !m_authenticationMethod->isEqualToString(NSURLAuthenticationMethodDefault)
            && !m_authenticationMethod->isEqualToString(NSURLAuthenticationMethodHTTPBasic));
}
