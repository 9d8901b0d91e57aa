// HVJSONResponseParsing.cpp
#include <HVNetworker/HVJSONResponseParsing.h>

#include <HVNetworker/HVJSONValueHelpers.h>

#include <HVBase/HVAssert.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSObjCRuntime.h>
#include <Foundation/NSSet.h>

NSString* const HVJSONParsingErrorDomain = NSString::constantString("HVJSONParsingErrorDomain");

Ref<NSError> HVJSONParsingError(NSInteger code, NSString* description)
{
    return NSError::errorWithDomain(HVJSONParsingErrorDomain, code, NSDictionary::dictionaryWithObject(description ? description : NSSTR(""), NSLocalizedDescriptionKey));
}

bool HVJSONCheckTypeWithCode(NSObject* value, Class expected, NSInteger code, Ref<NSError>* error)
{
    HVAssert(expected);
    HVAssert(error);
    if (value && expected && value->isKindOfClass(expected))
        return true;
    if (error) {
        Ref<NSString> valueClass = value ? NSStringFromClass(value->getClass()) : Ref<NSString>(NSSTR("nil"));
        *error = HVJSONParsingError(code, NSString::stringWithFormat("Unexpected type mismatch, expected %s instead of %s for:\n%@",
                                              expected ? expected->name() : "nil", valueClass->UTF8String(), value));
    }
    return false;
}

bool HVJSONCheckType(NSObject* value, Class expected, Ref<NSError>* error)
{
    return HVJSONCheckTypeWithCode(value, expected, HVJSONParsingErrorTypeMismatch, error);
}

bool HVJSONCheckTypeCode2(NSObject* value, Class expected, Ref<NSError>* error)
{
    return HVJSONCheckTypeWithCode(value, expected, HVJSONParsingErrorUnexpectedContent, error);
}

bool HVJSONCheckCount(NSObject* collection, int32_t expectedCount, Ref<NSError>* error)
{
    HVAssert(collection);
    HVAssert(expectedCount > 0);
    HVAssert(error);
    NSUInteger count = 0;
    if (auto* array = dyn_cast<NSArray>(collection))
        count = array->count();
    else if (auto* dictionary = dyn_cast<NSDictionary>(collection))
        count = dictionary->count();
    else if (auto* set = dyn_cast<NSSet>(collection))
        count = set->count();
    if (collection && count == static_cast<NSUInteger>(expectedCount))
        return true;
    if (error)
        *error = HVJSONParsingError(HVJSONParsingErrorWrongCount, NSString::stringWithFormat("Unexpected content count, %d instead of %d in:\n%@", count, expectedCount, collection));
    return false;
}

bool HVJSONCheckKey(NSDictionary* dictionary, NSString* key, Ref<NSError>* error)
{
    HVAssert(dictionary);
    HVAssert(key);
    HVAssert(error);
    if (dictionary && key && dictionary->objectForKey(key))
        return true;
    if (error)
        *error = HVJSONParsingError(HVJSONParsingErrorMissingContent, NSString::stringWithFormat("Missing key '%@' in:\n%@", key, dictionary));
    return false;
}

Ref<NSObject> HVZQLResultsForQueryName(NSArray* results, NSString* queryName)
{
    if (!results)
        return nullptr;
    for (NSObject* element : *results) {
        auto* dictionary = dyn_cast<NSDictionary>(element);
        if (!dictionary)
            continue;
        NSObject* name = dictionary->objectForKey(NSSTR("name"));
        if (name && queryName && name->isEqual(queryName))
            return hv::ZQLResults(dictionary);
    }
    return nullptr;
}

Ref<NSError> hv::unexpectedJSONContentError()
{
    return NSError::errorWithDomain(HVJSONParsingErrorDomain, HVJSONParsingErrorUnexpectedContent, nullptr);
}

Ref<NSError> hv::missingJSONContentError()
{
    return NSError::errorWithDomain(HVJSONParsingErrorDomain, HVJSONParsingErrorMissingContent, nullptr);
}
