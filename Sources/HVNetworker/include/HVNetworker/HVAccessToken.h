// HVAccessToken.h: an access token as the session stores and hands it
// around. Immutable; the token never appears in a description.
#pragma once

#include <Foundation/NSString.h>

class HVAccessToken : public NSObject, public NSCopying {
    OBJC_CLASS(HVAccessToken, NSObject, NSCopying)
public:
    // initWithToken: — the token is copied.
    explicit HVAccessToken(NSString* token);
    ~HVAccessToken() override;

    Ref<NSString> token() const { return m_token; }
    // A token with at least one character.
    bool isValid() const;

    // A subclass answers a copy of its own class.
    Ref<NSObject> copyWithZone() const override;
    // Tokens of this class or a subclass with equal strings.
    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    // The inherited description and whether a token is held.
    Ref<NSString> description() const override;

private:
    const Ref<NSString> m_token;
};
