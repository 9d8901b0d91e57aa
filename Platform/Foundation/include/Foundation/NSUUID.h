// NSUUID.h: universally unique identifiers (random, version 4).
#pragma once

#include <Foundation/NSString.h>

#include <array>
#include <cstdint>

using uuid_t = uint8_t[16];

// Immutable; may be shared between threads.
class NSUUID : public NSObject, public NSSecureCoding, public NSCopying {
    OBJC_CLASS(NSUUID, NSObject, NSCopying, NSSecureCoding)
public:
    // NSCoding: the 16 bytes under "NS.uuidbytes".
    void encodeWithCoder(NSCoder* coder) const override;
    // A new random UUID.
    NSUUID();
    explicit NSUUID(const uuid_t bytes);

    static Ref<NSUUID> UUID();
    // "E621E1F8-C36C-495A-93FC-0C247A3E6E5F" in either case; nil for
    // anything else.
    static Ref<NSUUID> createWithUUIDString(const NSString* string);
    static Ref<NSUUID> createWithUUIDBytes(const uuid_t bytes) { return make<NSUUID>(bytes); }

    // Upper-case hex with hyphens.
    Ref<NSString> UUIDString() const;
    void getUUIDBytes(uuid_t bytes) const;

    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    Ref<NSString> description() const override;
    Ref<NSObject> copyWithZone() const override { return Ref<NSObject>(const_cast<NSUUID*>(this)); }

private:
    std::array<uint8_t, 16> m_bytes {};
};
