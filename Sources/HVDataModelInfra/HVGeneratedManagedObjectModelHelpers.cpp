// HVGeneratedManagedObjectModelHelpers.cpp
#include <HVDataModelInfra/HVGeneratedManagedObjectModelHelpers.h>

#include <HVBase/HVAssert.h>

#include <CoreData/NSEntityDescription.h>
#include <CoreData/NSManagedObjectModel.h>
#include <CoreData/NSRelationshipDescription.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSComparisonPredicate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSExpression.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>

#include <vector>

const NSAttributeType HVGeneratedAttributeTypes[9] = {
    NSStringAttributeType,
    NSInteger32AttributeType,
    NSTransformableAttributeType,
    NSDateAttributeType,
    NSBooleanAttributeType,
    NSDoubleAttributeType,
    NSInteger16AttributeType,
    NSBinaryDataAttributeType,
    NSInteger64AttributeType,
};

Ref<NSArray> HVGeneratedDefaultValues()
{
    return NSArray::arrayWithObjects({ NSNull::null(), NSNumber::numberWithBool(false), NSNumber::numberWithInt(0), NSNumber::numberWithDouble(0.0),
        NSNumber::numberWithBool(true) });
}

Ref<NSArray> HVGeneratedValueTransformerNames()
{
    return NSArray::arrayWithObjects({ NSNull::null(), NSSTR("MessagePackValueTransformer"), NSSTR("HVMessagePackCoderValueTransformer"),
        NSSTR("HVURLValueTransformer"), NSSTR("HVURLOrderedSetValueTransformer") });
}

static Ref<NSString> string(const char* text)
{
    return NSString::stringWithUTF8String(text);
}

static Ref<NSPredicate> limitPredicate(NSNumber* limit, NSPredicateOperatorType operatorType)
{
    return NSComparisonPredicate::predicateWithLeftExpression(NSExpression::expressionForEvaluatedObject(), NSExpression::expressionForConstantValue(limit),
        NSDirectPredicateModifier, operatorType, 0);
}

static Ref<NSAttributeDescription> makeAttribute(const HVGeneratedAttributeInfo& record, NSArray* transformerNames, NSArray* defaultValues,
    const NSAttributeType* attributeTypes, const HVGeneratedValidationLimits* validationLimits)
{
    uint16_t flags = record.flags;
    Ref<NSAttributeDescription> attribute = make<NSAttributeDescription>();
    attribute->setName(string(record.name));
    attribute->setOptional(flags & 4);
    attribute->setIndexed(flags & 2);
    attribute->setAttributeType(attributeTypes[(flags >> 3) & 0xf]);
    if (unsigned number = (flags >> 7) & 7)
        attribute->setDefaultValue(defaultValues->objectAtIndex(number));
    if (unsigned number = (flags >> 10) & 7)
        attribute->setValueTransformerName(cast<NSString>(transformerNames->objectAtIndex(number)));
    if (unsigned number = flags & 1) {
        const HVGeneratedValidationLimits& limits = validationLimits[number];
        Ref<NSMutableArray> predicates = NSMutableArray::array();
        Ref<NSMutableArray> warnings = NSMutableArray::array();
        if (limits.minimum) {
            predicates->addObject(limitPredicate(limits.minimum, NSGreaterThanOrEqualToPredicateOperatorType));
            warnings->addObject(NSNumber::numberWithInt(1620));
        }
        if (limits.maximum) {
            predicates->addObject(limitPredicate(limits.maximum, NSLessThanOrEqualToPredicateOperatorType));
            warnings->addObject(NSNumber::numberWithInt(1610));
        }
        attribute->setValidationPredicates(predicates, warnings);
    }
    return attribute;
}

static Ref<NSRelationshipDescription> makeRelationship(const HVGeneratedRelationshipInfo& record)
{
    uint32_t packed = record.packed;
    Ref<NSRelationshipDescription> relationship = make<NSRelationshipDescription>();
    relationship->setName(string(record.name));
    relationship->setOptional(packed & 8);
    relationship->setIndexed(packed & 4);
    relationship->setDeleteRule(packed & 16 ? NSCascadeDeleteRule : NSNullifyDeleteRule);
    switch (packed & 3) {
    case 0:
        relationship->setMinCount(1);
        relationship->setMaxCount(1);
        break;
    case 1:
        relationship->setMaxCount(1);
        break;
    case 2:
        break;
    case 3:
        relationship->setOrdered(true);
        break;
    }
    return relationship;
}

void HVPopulateManagedObjectModelFromTables(NSManagedObjectModel* model,
    const HVGeneratedEntityInfo* entities, size_t entityCount,
    const HVGeneratedAttributeInfo* attributes, size_t attributeCount,
    const HVGeneratedRelationshipInfo* relationships, size_t relationshipCount,
    NSArray* transformerNames, NSArray* defaultValues, const NSAttributeType* attributeTypes,
    const HVGeneratedValidationLimits* validationLimits)
{
    // Index i holds number i; 0 is a placeholder.
    std::vector<Ref<NSEntityDescription>> entityDescriptions(1);
    std::vector<Ref<NSRelationshipDescription>> relationshipDescriptions(1);
    size_t nextAttribute = 1;
    size_t nextRelationship = 1;
    for (size_t e = 1; e < entityCount; ++e) {
        const HVGeneratedEntityInfo& record = entities[e];
        Ref<NSEntityDescription> entity = make<NSEntityDescription>();
        entity->setName(string(record.entityName));
        if (record.className)
            entity->setManagedObjectClassName(string(record.className));
        entity->setAbstract(record.packed & 1);
        if (record.userInfoCount) {
            Ref<NSMutableDictionary> userInfo = NSMutableDictionary::dictionary();
            for (uint32_t i = 0; i < record.userInfoCount; ++i)
                userInfo->setObject(string(record.userInfoValues[i]), string(record.userInfoKeys[i]));
            entity->setUserInfo(userInfo);
        }
        Ref<NSMutableArray> properties = NSMutableArray::array();
        size_t attributeEnd = nextAttribute + ((record.packed >> 1) & 0x7ff);
        for (; nextAttribute < attributeEnd && nextAttribute < attributeCount; ++nextAttribute)
            properties->addObject(makeAttribute(attributes[nextAttribute], transformerNames, defaultValues, attributeTypes, validationLimits));
        size_t relationshipEnd = nextRelationship + ((record.packed >> 12) & 0xfff);
        for (; nextRelationship < relationshipEnd && nextRelationship < relationshipCount; ++nextRelationship) {
            Ref<NSRelationshipDescription> relationship = makeRelationship(relationships[nextRelationship]);
            properties->addObject(relationship);
            relationshipDescriptions.push_back(relationship);
        }
        entity->setProperties(properties);
        entityDescriptions.push_back(entity);
    }
    for (size_t n = 1; n < relationshipDescriptions.size(); ++n) {
        uint32_t packed = relationships[n].packed;
        relationshipDescriptions[n]->setDestinationEntity(entityDescriptions[(packed >> 5) & 0x3ff].get());
        if (uint32_t inverse = (packed >> 15) & 0xfff)
            relationshipDescriptions[n]->setInverseRelationship(relationshipDescriptions[inverse].get());
    }
    for (size_t e = 1; e < entityDescriptions.size(); ++e) {
        const HVGeneratedEntityInfo& record = entities[e];
        Ref<NSMutableArray> subentities = NSMutableArray::array();
        if (record.subentities) {
            for (const uint16_t* entry = record.subentities; *entry & 0x3ff; ++entry)
                subentities->addObject(entityDescriptions[*entry & 0x3ff]);
            HVAssert(entityDescriptions[e]->name()->isEqual(string(record.entityName).get()));
        }
        entityDescriptions[e]->setSubentities(subentities);
    }
    Ref<NSMutableArray> all = NSMutableArray::array();
    for (size_t e = 1; e < entityDescriptions.size(); ++e)
        all->addObject(entityDescriptions[e]);
    model->setEntities(all);
}
