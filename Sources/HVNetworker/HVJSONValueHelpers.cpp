// HVJSONValueHelpers.cpp
#include <HVNetworker/HVJSONValueHelpers.h>

#include <HVBase/HVAssert.h>
#include <HVBase/NSString+HVBase.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSURL.h>

#include <cerrno>
#include <cstdlib>

namespace {

bool isNull(NSObject* value)
{
    return !value || value == NSNull::null();
}

}

Ref<NSObject> HVJSONObject(NSObject* value)
{
    return isNull(value) ? nullptr : Ref<NSObject>(value);
}

Ref<NSDictionary> HVJSONDictionary(NSObject* value)
{
    // The platform takes the value for a dictionary without a test; here a
    // value of another kind gives nil rather than a wrong pointer.
    return isNull(value) ? nullptr : Ref<NSDictionary>(dyn_cast<NSDictionary>(value));
}

Ref<NSArray> HVJSONArray(NSObject* value)
{
    return isNull(value) ? nullptr : Ref<NSArray>(dyn_cast<NSArray>(value));
}

Ref<NSNumber> HVJSONNumber(NSObject* value)
{
    return dyn_cast<NSNumber>(value);
}

bool HVJSONBool(NSObject* value)
{
    Ref<NSNumber> number = HVJSONNumber(value);
    return number && number->boolValue();
}

Ref<NSString> HVJSONNonEmptyString(NSObject* value)
{
    auto* string = dyn_cast<NSString>(value);
    return string && string->length() ? Ref<NSString>(string) : nullptr;
}

Ref<NSString> HVJSONString(NSObject* value)
{
    if (isNull(value))
        return nullptr;
    if (dyn_cast<NSString>(value))
        return HVJSONNonEmptyString(value);
    Ref<NSString> text = dyn_cast<NSNumber>(value) ? cast<NSNumber>(value)->stringValue() : value->description();
    return text && text->length() ? text : nullptr;
}

Ref<NSString> HVJSONIDString(NSObject* value)
{
    if (auto* string = dyn_cast<NSString>(value))
        return string;
    if (auto* number = dyn_cast<NSNumber>(value))
        return NSString::stringWithFormat("%llu", number->unsignedLongLongValue());
    return nullptr;
}

Ref<NSURL> HVJSONURL(NSObject* value)
{
    Ref<NSString> string = HVJSONNonEmptyString(value);
    return string ? NSURL::URLWithString(string) : nullptr;
}

Ref<NSDate> HVJSONDate(NSObject* value)
{
    auto* number = dyn_cast<NSNumber>(value);
    if (!number)
        return nullptr;
    auto seconds = static_cast<int32_t>(static_cast<uint32_t>(number->unsignedLongLongValue()));
    return NSDate::dateWithTimeIntervalSince1970(seconds);
}

Ref<NSDate> HVJSONDateFromInt64(NSObject* value)
{
    auto* number = dyn_cast<NSNumber>(value);
    return number ? NSDate::dateWithTimeIntervalSince1970(static_cast<double>(number->longLongValue())) : nullptr;
}

bool HVIsValidIDString(NSObject* value)
{
    auto* string = dyn_cast<NSString>(value);
    if (!string || !string->length())
        return false;
    std::string text = string->utf8();
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    errno = 0;
    long long number = std::strtoll(text.c_str(), nullptr, 10);
    if (number == 0)
        return false;
    if (number == INT64_MAX)
        return text == "9223372036854775807";
    return true;
}

Ref<NSString> HVStringByEscapingQuotes(NSString* string)
{
    if (!string)
        return nullptr;
    Ref<NSString> escaped = string->stringByReplacingOccurrencesOfString(NSSTR("\\"), NSSTR("\\\\"));
    escaped = escaped->stringByReplacingOccurrencesOfString(NSSTR("'"), NSSTR("\\'"));
    return escaped->stringByReplacingOccurrencesOfString(NSSTR("\""), NSSTR("\\\""));
}

Ref<NSString> HVCreateTemporaryID()
{
    return NSString::stringWithFormat("%@:%@", NSSTR("t:"), hv::hv_UUID());
}

bool HVIsTemporaryID(NSString* identifier)
{
    HVAssert(identifier);
    return identifier && identifier->hasPrefix(NSSTR("t:"));
}

namespace hv {

#define HV_JSON_EXTRAS_DEFINE(accessor, key)                           \
    Ref<NSObject> accessor(NSDictionary* dictionary)                   \
    {                                                                  \
        return dictionary ? dictionary->objectForKey(NSSTR(key)) : nullptr; \
    }
HV_JSON_EXTRAS_ACCESSORS(HV_JSON_EXTRAS_DEFINE)
#undef HV_JSON_EXTRAS_DEFINE

namespace {

NSNumber* numberAsserted(NSDictionary* dictionary, NSString* key)
{
    NSObject* value = dictionary ? dictionary->objectForKey(key) : nullptr;
    HVAssert(isNull(value) || dyn_cast<NSNumber>(value));
    return dyn_cast<NSNumber>(value);
}

}

float height(NSDictionary* dictionary)
{
    NSNumber* number = numberAsserted(dictionary, NSSTR("height"));
    return number ? number->floatValue() : 0;
}

float width(NSDictionary* dictionary)
{
    NSNumber* number = numberAsserted(dictionary, NSSTR("width"));
    return number ? number->floatValue() : 0;
}

bool story_isHighlight(NSDictionary* dictionary)
{
    NSNumber* number = numberAsserted(dictionary, NSSTR("is_highlight"));
    return number && number->boolValue();
}

Ref<NSString> story_viewTimePosition(NSDictionary* dictionary)
{
    auto* text = dictionary ? dyn_cast<NSString>(dictionary->objectForKey(NSSTR("view_time_position"))) : nullptr;
    if (!text)
        return nullptr;
    Ref<NSString> dotted = text->stringByReplacingOccurrencesOfString(NSSTR("_"), NSSTR("."));
    return dotted->stringByReplacingOccurrencesOfString(NSSTR(".9"), NSSTR(".09"));
}

Ref<NSString> storyDescription(NSDictionary* dictionary)
{
    return NSString::stringWithFormat("%@ %@ %@", story_postID(dictionary), type(dictionary), story_createdTime(dictionary));
}

Ref<NSDictionary> multiZQLResults(NSArray* array)
{
    Ref<NSMutableDictionary> results = NSMutableDictionary::dictionary();
    if (!array)
        return results;
    for (NSObject* element : *array) {
        auto* dictionary = dyn_cast<NSDictionary>(element);
        NSObject* name = dictionary ? dictionary->objectForKey(NSSTR("name")) : nullptr;
        NSObject* set = dictionary ? dictionary->objectForKey(NSSTR("zql_result_set")) : nullptr;
        results->setObject(set ? set : NSNull::null(), name ? name : NSNull::null());
    }
    return results;
}

} // namespace hv
