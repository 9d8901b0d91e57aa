// SecPolicy.cpp
#include <Security/SecPolicy.h>

OBJC_REGISTER_CLASS(SecPolicy)

SecPolicy::SecPolicy(bool checksTLSServer, NSString* hostname)
    : m_checksTLSServer(checksTLSServer)
    , m_hostname(hostname ? hostname->copy() : nullptr)
{
}

SecPolicy::~SecPolicy() = default;

Ref<SecPolicy> SecPolicyCreateSSL(bool server, NSString* hostname)
{
    return make<SecPolicy>(server, hostname);
}

Ref<SecPolicy> SecPolicyCreateBasicX509()
{
    return make<SecPolicy>(false, nullptr);
}
