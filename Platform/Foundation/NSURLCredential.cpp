// NSURLCredential.cpp
#include <Foundation/NSURLCredential.h>

#include <Foundation/NSURLProtectionSpace.h>

OBJC_REGISTER_CLASS(NSURLCredential)

NSURLCredential::NSURLCredential(NSString* user, NSString* password, NSURLCredentialPersistence persistence)
    : m_user(user ? user->copy() : nullptr)
    , m_password(password ? password->copy() : nullptr)
    , m_persistence(persistence)
{
}

NSURLCredential::NSURLCredential(SecTrust* trust)
    : m_serverTrust(trust)
{
}

NSURLCredential::~NSURLCredential() = default;

Ref<NSString> NSURLCredential::description() const
{
    return NSString::stringWithFormat("%@: %@", NSObject::description(), m_user);
}
