// HVGraphQLEntityDeduplicationKey.h: how the response parser finds the
// stored object of a response object: the entity, the key path of the
// identifying value in the entity and the key path of the same value in a
// GraphQL response object. An immutable value; any thread.
#pragma once

#include <Foundation/NSString.h>

class HVGraphQLEntityDeduplicationKey : public NSObject {
    OBJC_CLASS(HVGraphQLEntityDeduplicationKey, NSObject)
public:
    // Copies the three strings. A nil argument is a soft assertion; the key
    // is made all the same.
    static Ref<HVGraphQLEntityDeduplicationKey> deduplicationKeyWithEntityName(NSString* entityName, NSString* entityKey, NSString* responseKeyPath);
    HVGraphQLEntityDeduplicationKey(NSString* entityName, NSString* entityKey, NSString* responseKeyPath);
    ~HVGraphQLEntityDeduplicationKey() override;

    NSString* entityName() const { return m_entityName.get(); }
    NSString* entityKey() const { return m_entityKey.get(); }
    NSString* responseKeyPath() const { return m_responseKeyPath.get(); }

    // Equal when the three strings are equal.
    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override { return m_hash; }
    Ref<NSString> description() const override;

private:
    const Ref<NSString> m_entityName;
    const Ref<NSString> m_entityKey;
    const Ref<NSString> m_responseKeyPath;
    const NSUInteger m_hash;
};
