// NSURLCredential.h: the answer to an authentication challenge — a user
// and password, or a server trust the caller accepts. Immutable.
#pragma once

#include <Foundation/NSString.h>

class SecTrust;

enum NSURLCredentialPersistence : NSUInteger {
    NSURLCredentialPersistenceNone = 0,
    NSURLCredentialPersistenceForSession = 1,
    NSURLCredentialPersistencePermanent = 2,
};

class NSURLCredential : public NSObject {
    OBJC_CLASS(NSURLCredential, NSObject)
public:
    // initWithUser:password:persistence:
    NSURLCredential(NSString* user, NSString* password, NSURLCredentialPersistence persistence);
    // initWithTrust:
    explicit NSURLCredential(SecTrust* trust);
    ~NSURLCredential() override;

    static Ref<NSURLCredential> credentialWithUser(NSString* user, NSString* password, NSURLCredentialPersistence persistence)
    {
        return make<NSURLCredential>(user, password, persistence);
    }
    static Ref<NSURLCredential> credentialForTrust(SecTrust* trust) { return make<NSURLCredential>(trust); }

    NSString* user() const { return m_user.get(); }
    NSString* password() const { return m_password.get(); }
    bool hasPassword() const { return m_password; }
    NSURLCredentialPersistence persistence() const { return m_persistence; }
    // The trust a trust credential was made for (C++ accessor).
    SecTrust* serverTrust() const { return m_serverTrust.get(); }

    // The password never appears in a description.
    Ref<NSString> description() const override;

private:
    Ref<NSString> m_user;
    Ref<NSString> m_password;
    NSURLCredentialPersistence m_persistence { NSURLCredentialPersistenceForSession };
    Ref<SecTrust> m_serverTrust;
};
