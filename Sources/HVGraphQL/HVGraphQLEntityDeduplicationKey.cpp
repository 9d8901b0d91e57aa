// HVGraphQLEntityDeduplicationKey.cpp
#include <HVGraphQL/HVGraphQLEntityDeduplicationKey.h>

#include <HVBase/HVAssert.h>

#include <Foundation/NSObjCRuntime.h>

OBJC_REGISTER_CLASS(HVGraphQLEntityDeduplicationKey)

static Ref<NSString> copied(NSString* string)
{
    return string ? cast<NSString>(string->copy()) : nullptr;
}

static NSUInteger combinedHash(NSString* a, NSString* b, NSString* c)
{
    NSUInteger hash = a ? a->hash() : 0;
    hash = hash * 31 + (b ? b->hash() : 0);
    return hash * 31 + (c ? c->hash() : 0);
}

static bool bothNilOrEqual(const NSString* a, const NSString* b)
{
    return a == b || (a && b && a->isEqual(b));
}

Ref<HVGraphQLEntityDeduplicationKey> HVGraphQLEntityDeduplicationKey::deduplicationKeyWithEntityName(NSString* entityName, NSString* entityKey, NSString* responseKeyPath)
{
    return make<HVGraphQLEntityDeduplicationKey>(entityName, entityKey, responseKeyPath);
}

HVGraphQLEntityDeduplicationKey::HVGraphQLEntityDeduplicationKey(NSString* entityName, NSString* entityKey, NSString* responseKeyPath)
    : m_entityName(copied(entityName))
    , m_entityKey(copied(entityKey))
    , m_responseKeyPath(copied(responseKeyPath))
    , m_hash(combinedHash(entityName, entityKey, responseKeyPath))
{
    HVAssert(entityName, "entityName must not be nil");
    HVAssert(entityKey, "entityKey must not be nil");
    HVAssert(responseKeyPath, "responseKeyPath must not be nil");
}

HVGraphQLEntityDeduplicationKey::~HVGraphQLEntityDeduplicationKey() = default;

bool HVGraphQLEntityDeduplicationKey::isEqual(const NSObject* other) const
{
    if (other == this)
        return true;
    auto* key = dyn_cast<HVGraphQLEntityDeduplicationKey>(other);
    return key && bothNilOrEqual(m_entityName.get(), key->m_entityName.get()) && bothNilOrEqual(m_entityKey.get(), key->m_entityKey.get())
        && bothNilOrEqual(m_responseKeyPath.get(), key->m_responseKeyPath.get());
}

Ref<NSString> HVGraphQLEntityDeduplicationKey::description() const
{
    return NSString::stringWithFormat("<%@: %p; entityName = %@; entityKey = %@; responseKeyPath = %@>", NSStringFromClass(getClass()), this,
        m_entityName.get(), m_entityKey.get(), m_responseKeyPath.get());
}
