// NSPropertyDescription.cpp: the property descriptions and their coding.
#include <CoreData/NSPropertyDescription.h>

#include <CoreData/NSAttributeDescription.h>
#include <CoreData/NSEntityDescription.h>
#include <CoreData/NSExpressionDescription.h>
#include <CoreData/NSManagedObjectModel.h>
#include <CoreData/NSRelationshipDescription.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSExpression.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSPredicate.h>

OBJC_REGISTER_CLASS(NSPropertyDescription)
OBJC_REGISTER_CLASS(NSAttributeDescription)
OBJC_REGISTER_CLASS(NSRelationshipDescription)
OBJC_REGISTER_CLASS(NSExpressionDescription)
OBJC_REGISTER_CODING(NSAttributeDescription)
OBJC_REGISTER_CODING(NSRelationshipDescription)

// MARK: - NSPropertyDescription

NSPropertyDescription::NSPropertyDescription(NSCoder* coder)
{
    m_name = dyn_cast<NSString>(coder->decodeObjectForKey(NSSTR("NSPropertyName")));
    m_optional = coder->decodeBoolForKey(NSSTR("NSIsOptional"));
    m_transient = coder->decodeBoolForKey(NSSTR("NSIsTransient"));
    m_indexed = coder->decodeBoolForKey(NSSTR("NSIsIndexed"));
    m_userInfo = dyn_cast<NSDictionary>(coder->decodeObjectForKey(NSSTR("NSUserInfo")));
    m_validationPredicates = dyn_cast<NSArray>(coder->decodeObjectForKey(NSSTR("NSValidationPredicates")));
    m_validationWarnings = dyn_cast<NSArray>(coder->decodeObjectForKey(NSSTR("NSValidationWarnings")));
}

NSPropertyDescription::~NSPropertyDescription() = default;

void NSPropertyDescription::encodeWithCoder(NSCoder* coder) const
{
    coder->encodeObject(m_name.get(), NSSTR("NSPropertyName"));
    coder->encodeBool(m_optional, NSSTR("NSIsOptional"));
    coder->encodeBool(m_transient, NSSTR("NSIsTransient"));
    coder->encodeBool(m_indexed, NSSTR("NSIsIndexed"));
    if (m_userInfo)
        coder->encodeObject(m_userInfo.get(), NSSTR("NSUserInfo"));
    if (m_validationPredicates) {
        coder->encodeObject(m_validationPredicates.get(), NSSTR("NSValidationPredicates"));
        coder->encodeObject(m_validationWarnings.get(), NSSTR("NSValidationWarnings"));
    }
}

void NSPropertyDescription::checkEditable() const
{
    if (m_entity && m_entity->managedObjectModel() && !m_entity->managedObjectModel()->isEditable())
        NSException::raise(NSInternalInconsistencyException, "Can't modify an immutable model.");
}

void NSPropertyDescription::setName(NSString* name)
{
    checkEditable();
    m_name = name ? name->copy() : nullptr;
}

void NSPropertyDescription::setOptional(bool optional)
{
    checkEditable();
    m_optional = optional;
}

void NSPropertyDescription::setTransient(bool transient)
{
    checkEditable();
    m_transient = transient;
}

void NSPropertyDescription::setIndexed(bool indexed)
{
    checkEditable();
    m_indexed = indexed;
}

void NSPropertyDescription::setUserInfo(NSDictionary* userInfo)
{
    checkEditable();
    m_userInfo = userInfo ? userInfo->copy() : nullptr;
}

void NSPropertyDescription::setValidationPredicates(NSArray* predicates, NSArray* warnings)
{
    checkEditable();
    NSUInteger count = predicates ? predicates->count() : 0;
    if ((warnings ? warnings->count() : 0) != count)
        NSException::raise(NSInvalidArgumentException, "%s: predicates and warnings differ in number", "-[NSPropertyDescription setValidationPredicates:withValidationWarnings:]");
    for (NSUInteger i = 0; i < count; ++i) {
        if (!dyn_cast<NSPredicate>(predicates->objectAtIndex(i)) || !dyn_cast<NSNumber>(warnings->objectAtIndex(i)))
            NSException::raise(NSInvalidArgumentException, "%s: a predicate with a number each", "-[NSPropertyDescription setValidationPredicates:withValidationWarnings:]");
    }
    m_validationPredicates = count ? predicates->copy() : nullptr;
    m_validationWarnings = count ? warnings->copy() : nullptr;
}

Ref<NSString> NSPropertyDescription::description() const
{
    return NSString::stringWithFormat("(<%s: %p>), name %@, isOptional %d, isTransient %d, entity %@", class_getName(getClass()),
        static_cast<const void*>(this), m_name.get(), m_optional ? 1 : 0, m_transient ? 1 : 0, m_entity ? m_entity->name() : nullptr);
}

// MARK: - NSAttributeDescription

NSAttributeDescription::NSAttributeDescription(NSCoder* coder)
    : NSPropertyDescription(coder)
{
    m_attributeType = static_cast<NSAttributeType>(coder->decodeIntegerForKey(NSSTR("NSAttributeType")));
    m_attributeValueClassName = dyn_cast<NSString>(coder->decodeObjectForKey(NSSTR("NSAttributeValueClassName")));
    m_defaultValue = coder->decodeObjectForKey(NSSTR("NSDefaultValue"));
    m_valueTransformerName = dyn_cast<NSString>(coder->decodeObjectForKey(NSSTR("NSValueTransformerName")));
}

NSAttributeDescription::~NSAttributeDescription() = default;

void NSAttributeDescription::encodeWithCoder(NSCoder* coder) const
{
    NSPropertyDescription::encodeWithCoder(coder);
    coder->encodeInteger(static_cast<NSInteger>(m_attributeType), NSSTR("NSAttributeType"));
    if (m_attributeValueClassName)
        coder->encodeObject(m_attributeValueClassName.get(), NSSTR("NSAttributeValueClassName"));
    if (m_defaultValue)
        coder->encodeObject(m_defaultValue.get(), NSSTR("NSDefaultValue"));
    if (m_valueTransformerName)
        coder->encodeObject(m_valueTransformerName.get(), NSSTR("NSValueTransformerName"));
}

void NSAttributeDescription::setAttributeType(NSAttributeType type)
{
    checkEditable();
    m_attributeType = type;
}

Ref<NSString> NSAttributeDescription::attributeValueClassName() const
{
    if (m_attributeValueClassName)
        return m_attributeValueClassName;
    switch (m_attributeType) {
    case NSInteger16AttributeType:
    case NSInteger32AttributeType:
    case NSInteger64AttributeType:
    case NSDecimalAttributeType:
    case NSDoubleAttributeType:
    case NSFloatAttributeType:
    case NSBooleanAttributeType:
        return NSSTR("NSNumber");
    case NSStringAttributeType:
        return NSSTR("NSString");
    case NSDateAttributeType:
        return NSSTR("NSDate");
    case NSBinaryDataAttributeType:
        return NSSTR("NSData");
    case NSObjectIDAttributeType:
        return NSSTR("NSManagedObjectID");
    case NSUndefinedAttributeType:
    case NSTransformableAttributeType:
        break;
    }
    return nullptr;
}

void NSAttributeDescription::setAttributeValueClassName(NSString* name)
{
    checkEditable();
    m_attributeValueClassName = name ? name->copy() : nullptr;
}

void NSAttributeDescription::setDefaultValue(NSObject* value)
{
    checkEditable();
    m_defaultValue = value;
}

void NSAttributeDescription::setValueTransformerName(NSString* name)
{
    checkEditable();
    m_valueTransformerName = name ? name->copy() : nullptr;
}

// MARK: - NSRelationshipDescription

NSRelationshipDescription::NSRelationshipDescription(NSCoder* coder)
    : NSPropertyDescription(coder)
{
    m_destinationName = dyn_cast<NSString>(coder->decodeObjectForKey(NSSTR("NSDestinationEntityName")));
    m_inverseName = dyn_cast<NSString>(coder->decodeObjectForKey(NSSTR("NSInverseRelationshipName")));
    m_minCount = static_cast<NSUInteger>(coder->decodeIntegerForKey(NSSTR("NSMinCount")));
    m_maxCount = static_cast<NSUInteger>(coder->decodeIntegerForKey(NSSTR("NSMaxCount")));
    m_deleteRule = static_cast<NSDeleteRule>(coder->decodeIntegerForKey(NSSTR("NSDeleteRule")));
    m_ordered = coder->decodeBoolForKey(NSSTR("NSIsOrdered"));
}

NSRelationshipDescription::~NSRelationshipDescription() = default;

void NSRelationshipDescription::encodeWithCoder(NSCoder* coder) const
{
    NSPropertyDescription::encodeWithCoder(coder);
    if (m_destinationEntity)
        coder->encodeObject(m_destinationEntity->name(), NSSTR("NSDestinationEntityName"));
    if (m_inverseRelationship)
        coder->encodeObject(m_inverseRelationship->name(), NSSTR("NSInverseRelationshipName"));
    coder->encodeInteger(static_cast<NSInteger>(m_minCount), NSSTR("NSMinCount"));
    coder->encodeInteger(static_cast<NSInteger>(m_maxCount), NSSTR("NSMaxCount"));
    coder->encodeInteger(static_cast<NSInteger>(m_deleteRule), NSSTR("NSDeleteRule"));
    coder->encodeBool(m_ordered, NSSTR("NSIsOrdered"));
}

void NSRelationshipDescription::setDestinationEntity(NSEntityDescription* entity)
{
    checkEditable();
    m_destinationEntity = entity;
}

void NSRelationshipDescription::setInverseRelationship(NSRelationshipDescription* inverse)
{
    checkEditable();
    m_inverseRelationship = inverse;
}

void NSRelationshipDescription::setMinCount(NSUInteger count)
{
    checkEditable();
    m_minCount = count;
}

void NSRelationshipDescription::setMaxCount(NSUInteger count)
{
    checkEditable();
    m_maxCount = count;
}

void NSRelationshipDescription::setDeleteRule(NSDeleteRule rule)
{
    checkEditable();
    m_deleteRule = rule;
}

void NSRelationshipDescription::setOrdered(bool ordered)
{
    checkEditable();
    m_ordered = ordered;
}

// MARK: - NSExpressionDescription

NSExpressionDescription::~NSExpressionDescription() = default;

void NSExpressionDescription::setExpression(NSExpression* expression)
{
    m_expression = expression;
}
