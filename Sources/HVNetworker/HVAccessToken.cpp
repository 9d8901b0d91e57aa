// HVAccessToken.cpp
#include <HVNetworker/HVAccessToken.h>

OBJC_REGISTER_CLASS(HVAccessToken)

HVAccessToken::HVAccessToken(NSString* token)
    : m_token(token ? token->copy() : nullptr)
{
}

HVAccessToken::~HVAccessToken() = default;

bool HVAccessToken::isValid() const
{
    return m_token && m_token->length() > 0;
}

Ref<NSObject> HVAccessToken::copyWithZone() const
{
    return make<HVAccessToken>(m_token.get());
}

bool HVAccessToken::isEqual(const NSObject* other) const
{
    if (!other)
        return false;
    if (other == this)
        return true;
    auto* token = dyn_cast<HVAccessToken>(other);
    if (!token)
        return false;
    if (!m_token || !token->m_token)
        return !m_token && !token->m_token;
    return m_token->isEqualToString(token->m_token.get());
}

NSUInteger HVAccessToken::hash() const
{
    return m_token ? m_token->hash() : 0;
}

Ref<NSString> HVAccessToken::description() const
{
    return NSString::stringWithFormat("%@ hasToken:%s", NSObject::description().get(), isValid() ? "YES" : "NO");
}
