// HVGeneratedEntitySupport.h: what the generated entity classes
// (HVDataModel/_HV<Entity>.h, written at build time from Data/model) are
// made of: the class operations every one of them declares, and the
// one-line accessors over the numbered attributes, relationships and
// references of the generated tables.
#pragma once

#include <HVDataModelInfra/HVManagedObject.h>
#include <HVGraphQL/HVGraphQLEntityDeduplicationKey.h>

#include <CoreData/NSEntityDescription.h>
#include <CoreData/NSManagedObjectContext.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSOrderedSet.h>
#include <Foundation/NSSet.h>
#include <Foundation/NSURL.h>

#include <cstdint>

// Descriptions by entity number (0 unused), and the keys of the numbered
// attributes and relationships.
extern const HVManagedObjectClassInfo HVGeneratedEntityClassInfos[];
extern const HVManagedObjectReferenceInfo HVGeneratedReferences[];
NSString* HVGeneratedAttributeKey(uint16_t number);
NSString* HVGeneratedRelationshipKey(uint16_t number);

// In a generated class's body, after OBJC_CLASS.
#define HV_GENERATED_ENTITY(Human, number)                                                                                            \
public:                                                                                                                              \
    static constexpr uint16_t kEntityNumber = number;                                                                                \
    static Ref<NSString> entityName() { return entityNameOf(&HVGeneratedEntityClassInfos[number]); }                                \
    static Ref<Human> insertInManagedObjectContext(NSManagedObjectContext* context);                                                  \
    static Ref<NSEntityDescription> entityInManagedObjectContext(NSManagedObjectContext* context)                                     \
    {                                                                                                                                \
        return entityInManagedObjectContextOf(&HVGeneratedEntityClassInfos[number], context);                                         \
    }                                                                                                                                \
    static Ref<NSString> graphQLTypeName() { return graphQLTypeNameOf(&HVGeneratedEntityClassInfos[number]); }                      \
    static Ref<NSString> primaryKeyKeyPath() { return primaryKeyKeyPathOf(&HVGeneratedEntityClassInfos[number]); }                  \
    static Ref<HVGraphQLEntityDeduplicationKey> graphQLEntityDeduplicationKey()                                                       \
    {                                                                                                                                \
        return graphQLEntityDeduplicationKeyOf(&HVGeneratedEntityClassInfos[number]);                                                 \
    }                                                                                                                                \
    static Ref<NSSet> keyPathsForValuesAffectingValueForKey(NSString* key)                                                            \
    {                                                                                                                                \
        return keyPathsForValuesAffectingValueForKeyOf(&HVGeneratedEntityClassInfos[number], key);                                    \
    }                                                                                                                                \
    const HVManagedObjectClassInfo* entityClassInfo() const override { return &HVGeneratedEntityClassInfos[number]; }               \
                                                                                                                                     \
private:

namespace hv_generated {

template<class T>
Ref<T> attribute(const HVManagedObject* object, uint16_t number)
{
    return dyn_cast<T>(HVManagedObjectGetValue(object, HVGeneratedAttributeKey(number)));
}

inline void setAttribute(HVManagedObject* object, NSObject* value, uint16_t number)
{
    HVManagedObjectSetValue(object, value, HVGeneratedAttributeKey(number));
}

template<class T>
Ref<T> relationship(const HVManagedObject* object, uint16_t number)
{
    return dyn_cast<T>(HVManagedObjectGetValue(object, HVGeneratedRelationshipKey(number)));
}

inline void setRelationship(HVManagedObject* object, NSObject* value, uint16_t number)
{
    HVManagedObjectSetValue(object, value, HVGeneratedRelationshipKey(number));
}

// The scalar twins: NO, 0 or 0.0 for no number.
template<class Scalar>
Scalar scalarOf(const NSNumber* number)
{
    if (!number)
        return Scalar {};
    if constexpr (std::is_same_v<Scalar, bool>)
        return number->boolValue();
    else if constexpr (std::is_same_v<Scalar, int16_t>)
        return number->shortValue();
    else if constexpr (std::is_same_v<Scalar, int32_t>)
        return number->intValue();
    else if constexpr (std::is_same_v<Scalar, int64_t>)
        return number->longLongValue();
    else
        return number->doubleValue();
}

template<class Scalar>
Ref<NSNumber> numberOf(Scalar value)
{
    if constexpr (std::is_same_v<Scalar, bool>)
        return NSNumber::numberWithBool(value);
    else if constexpr (std::is_same_v<Scalar, int16_t>)
        return NSNumber::numberWithShort(value);
    else if constexpr (std::is_same_v<Scalar, int32_t>)
        return NSNumber::numberWithInt(value);
    else if constexpr (std::is_same_v<Scalar, int64_t>)
        return NSNumber::numberWithLongLong(value);
    else
        return NSNumber::numberWithDouble(value);
}

template<class Scalar>
Scalar scalar(const HVManagedObject* object, uint16_t number)
{
    return scalarOf<Scalar>(attribute<NSNumber>(object, number).get());
}

template<class Scalar>
void setScalar(HVManagedObject* object, Scalar value, uint16_t number)
{
    setAttribute(object, numberOf(value).get(), number);
}

template<class Scalar>
Scalar primitiveScalar(const HVManagedObject* object, uint16_t number)
{
    return scalarOf<Scalar>(dyn_cast<NSNumber>(object->primitiveValueForKey(HVGeneratedAttributeKey(number))).get());
}

template<class Scalar>
void setPrimitiveScalar(HVManagedObject* object, Scalar value, uint16_t number)
{
    object->setPrimitiveValue(numberOf(value).get(), HVGeneratedAttributeKey(number));
}

// The live view of a to-many relationship (NSMutableSet or, for an ordered
// one, NSMutableOrderedSet), between will- and did-access.
template<class Set>
Ref<Set> toMany(HVManagedObject* object, uint16_t number)
{
    NSString* key = HVGeneratedRelationshipKey(number);
    object->willAccessValueForKey(key);
    Ref<Set> set;
    if constexpr (std::is_same_v<Set, NSMutableOrderedSet>)
        set = object->mutableOrderedSetValueForKey(key);
    else
        set = object->mutableSetValueForKey(key);
    object->didAccessValueForKey(key);
    return set;
}

} // namespace hv_generated
