// SecPolicy.h: what a certificate chain is evaluated for. Immutable.
#pragma once

#include <Foundation/NSString.h>

class SecPolicy : public NSObject {
    OBJC_CLASS(SecPolicy, NSObject)
public:
    SecPolicy(bool checksTLSServer, NSString* hostname);
    ~SecPolicy() override;

    // A TLS server (the host checked when given) or any certificate.
    bool checksTLSServer() const { return m_checksTLSServer; }
    NSString* hostname() const { return m_hostname.get(); }

private:
    bool m_checksTLSServer;
    Ref<NSString> m_hostname;
};

// SecPolicyCreateSSL: for a server (client certificates are evaluated as
// plain X.509 here), named `hostname` when one is given.
Ref<SecPolicy> SecPolicyCreateSSL(bool server, NSString* hostname);
Ref<SecPolicy> SecPolicyCreateBasicX509();
