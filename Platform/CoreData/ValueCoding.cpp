// ValueCoding.cpp
#include "ValueCoding.h"

#include "CoreDataInternal.h"
#include "RelationshipSets.h"

#include <CoreData/CoreDataErrors.h>
#include <CoreData/NSAttributeDescription.h>
#include <CoreData/NSEntityDescription.h>
#include <CoreData/NSManagedObject.h>
#include <CoreData/NSRelationshipDescription.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSKeyedArchiver.h>
#include <Foundation/NSKeyedUnarchiver.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSPredicate.h>
#include <Foundation/NSValueTransformer.h>

namespace coredata {

static Ref<NSValueTransformer> namedTransformer(NSAttributeDescription* attribute)
{
    NSString* name = attribute->valueTransformerName();
    return name ? NSValueTransformer::valueTransformerForName(name) : nullptr;
}

Ref<NSData> storedDataOfValue(NSAttributeDescription* attribute, NSObject* value)
{
    if (!value)
        return nullptr;
    if (Ref<NSValueTransformer> transformer = namedTransformer(attribute))
        return dyn_cast<NSData>(transformer->transformedValue(value));
    return NSKeyedArchiver::archivedDataWithRootObject(value);
}

Ref<NSObject> valueOfStoredData(NSAttributeDescription* attribute, NSData* data)
{
    if (!data)
        return nullptr;
    try {
        if (Ref<NSValueTransformer> transformer = namedTransformer(attribute))
            return transformer->reverseTransformedValue(data);
        return NSKeyedUnarchiver::unarchiveObjectWithData(data);
    } catch (const ObjCException&) {
        return nullptr;
    }
}

bool valueFitsAttribute(NSAttributeDescription* attribute, NSObject* value)
{
    if (!value)
        return true;
    switch (attribute->attributeType()) {
    case NSInteger16AttributeType:
    case NSInteger32AttributeType:
    case NSInteger64AttributeType:
    case NSDecimalAttributeType:
    case NSDoubleAttributeType:
    case NSFloatAttributeType:
    case NSBooleanAttributeType:
        return dyn_cast<NSNumber>(value);
    case NSStringAttributeType:
        return dyn_cast<NSString>(value);
    case NSDateAttributeType:
        return dyn_cast<NSDate>(value);
    case NSBinaryDataAttributeType:
        return dyn_cast<NSData>(value);
    case NSObjectIDAttributeType:
        return dyn_cast<NSManagedObjectID>(value);
    case NSUndefinedAttributeType:
    case NSTransformableAttributeType:
        return true;
    }
    return true;
}

static Ref<NSError> validationError(NSInteger code, NSString* reason, NSManagedObject* object, NSString* key, NSObject* value, NSPredicate* predicate = nullptr)
{
    Ref<NSMutableDictionary> userInfo = NSMutableDictionary::dictionary();
    userInfo->setObject(object, NSValidationObjectErrorKey);
    if (key)
        userInfo->setObject(key, NSValidationKeyErrorKey);
    if (value)
        userInfo->setObject(value, NSValidationValueErrorKey);
    if (predicate)
        userInfo->setObject(predicate, NSValidationPredicateErrorKey);
    return makeError(code, reason, userInfo);
}

// One error, or NSValidationMultipleErrorsError around several.
static bool report(std::vector<Ref<NSError>>& errors, Ref<NSError>* error)
{
    if (errors.empty())
        return true;
    if (errors.size() == 1)
        return fail(error, errors.front());
    Ref<NSMutableArray> detailed = NSMutableArray::array();
    for (const Ref<NSError>& each : errors)
        detailed->addObject(each.get());
    return fail(error, makeError(NSValidationMultipleErrorsError, NSSTR("Multiple validation errors occurred."),
        NSDictionary::dictionaryWithObject(detailed, NSDetailedErrorsKey)));
}

bool validateObject(NSManagedObject* object, Ref<NSError>* error)
{
    std::vector<Ref<NSError>> errors;
    NSEntityDescription* entity = object->entity();
    for (NSPropertyDescription* property : entity->allProperties()) {
        if (property->isTransient())
            continue;
        Ref<NSObject> value = object->primitiveValueForKey(property->name());
        if (auto* relationship = dyn_cast<NSRelationshipDescription>(property)) {
            if (!relationship->isToMany()) {
                if (!value && !relationship->isOptional())
                    errors.push_back(validationError(NSValidationMissingMandatoryPropertyError, NSSTR("The operation couldn't be completed."), object, property->name(), nullptr));
                continue;
            }
            NSUInteger count = static_cast<NSUInteger>(membersOf(value.get()).size());
            if (count < relationship->minCount() && (count || !relationship->isOptional()))
                errors.push_back(validationError(NSValidationRelationshipLacksMinimumCountError, NSSTR("Too few items."), object, property->name(), value.get()));
            if (relationship->maxCount() && count > relationship->maxCount())
                errors.push_back(validationError(NSValidationRelationshipExceedsMaximumCountError, NSSTR("Too many items."), object, property->name(), value.get()));
            continue;
        }
        auto* attribute = cast<NSAttributeDescription>(property);
        if (!value) {
            if (!attribute->isOptional())
                errors.push_back(validationError(NSValidationMissingMandatoryPropertyError, NSSTR("The operation couldn't be completed."), object, property->name(), nullptr));
            continue;
        }
        if (!valueFitsAttribute(attribute, value.get())) {
            errors.push_back(validationError(NSManagedObjectValidationError, NSSTR("The value is of the wrong kind for the attribute."), object, property->name(), value.get()));
            continue;
        }
        NSArray* predicates = property->validationPredicates();
        for (NSUInteger i = 0; predicates && i < predicates->count(); ++i) {
            auto* predicate = cast<NSPredicate>(predicates->objectAtIndex(i));
            if (predicate->evaluateWithObject(value.get()))
                continue;
            NSInteger code = cast<NSNumber>(property->validationWarnings()->objectAtIndex(i))->integerValue();
            errors.push_back(validationError(code, NSSTR("The value does not satisfy a validation predicate."), object, property->name(), value.get(), predicate));
        }
    }
    return report(errors, error);
}

bool validateDeletion(NSManagedObject* object, Ref<NSError>* error)
{
    std::vector<Ref<NSError>> errors;
    for (NSPropertyDescription* property : object->entity()->allProperties()) {
        auto* relationship = dyn_cast<NSRelationshipDescription>(property);
        if (!relationship || relationship->deleteRule() != NSDenyDeleteRule)
            continue;
        Ref<NSObject> value = object->primitiveValueForKey(property->name());
        bool hasDestinations = relationship->isToMany() ? !membersOf(value.get()).empty() : value != nullptr;
        if (hasDestinations)
            errors.push_back(validationError(NSValidationRelationshipDeniedDeleteError, NSSTR("The relationship denies the deletion."), object, property->name(), value.get()));
    }
    return report(errors, error);
}

} // namespace coredata
