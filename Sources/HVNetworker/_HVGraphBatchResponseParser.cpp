// _HVGraphBatchResponseParser.cpp
#include <HVNetworker/_HVGraphBatchResponseParser.h>

#include <HVNetworker/HVAPIErrors.h>
#include <HVNetworker/HVJSONReader.h>
#include <HVNetworker/HVResponse.h>

#include <HVBase/HVAssert.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSCharacterSet.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSException.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>

OBJC_REGISTER_CLASS(_HVGraphBatchResponseParser)

namespace {

Ref<NSDictionary> headersOfElement(NSObject* element)
{
    Ref<NSMutableDictionary> headers = NSMutableDictionary::dictionary();
    auto* dictionary = dyn_cast<NSDictionary>(element);
    auto* entries = dictionary ? dyn_cast<NSArray>(dictionary->objectForKey(NSSTR("headers"))) : nullptr;
    for (NSUInteger i = 0; entries && i < entries->count(); ++i) {
        auto* entry = dyn_cast<NSDictionary>(entries->objectAtIndex(i));
        NSObject* name = entry ? entry->objectForKey(NSSTR("name")) : nullptr;
        NSObject* value = entry ? entry->objectForKey(NSSTR("value")) : nullptr;
        if (name && value)
            headers->setObject(value, name);
    }
    return headers;
}

// The body as text; nil for none.
Ref<NSString> bodyText(NSObject* body)
{
    Ref<NSString> text;
    if (!body || dyn_cast<NSNull>(body))
        return nullptr;
    if (auto* string = dyn_cast<NSString>(body))
        text = string;
    else if (auto* number = dyn_cast<NSNumber>(body))
        text = number->stringValue();
    else
        text = body->description();
    return text && text->length() ? text : nullptr;
}

}

Ref<NSArray> _HVGraphBatchResponseParser::parseJSONArray(NSArray* elements, NSArray* requests) const
{
    NSUInteger elementCount = elements ? elements->count() : 0;
    NSUInteger requestCount = requests ? requests->count() : 0;
    if (elementCount < requestCount)
        NSException::raise(NSInvalidArgumentException, "Request count cannot exceed the number of responses received.");
    Ref<NSMutableArray> responses = NSMutableArray::array();
    if (!requestCount)
        return responses;
    for (NSUInteger i = 0; i < elementCount; ++i) {
        NSObject* element = elements->objectAtIndex(i);
        Id<HVRequest> request(requests->objectAtIndex(std::min(i, requestCount - 1)));
        Ref<NSError> error;
        Ref<NSObject> content = parseJSONObject(element, &error);
        Ref<NSObject> value = content ? content : Ref<NSObject>(error);
        responses->addObject(make<HVResponse>(request, headersOfElement(element).get(), value.get()).get());
    }
    return responses;
}

Ref<NSObject> _HVGraphBatchResponseParser::parseJSONObject(NSObject* element, Ref<NSError>* error) const
{
    if (!element || dyn_cast<NSNull>(element))
        return element;
    auto* dictionary = dyn_cast<NSDictionary>(element);
    if (!dictionary) {
        HVFailAssert("Invalid JSON object %@ included in Graph batch response, expected dictionary", element);
        if (error) {
            *error = NSError::errorWithDomain(HVAPIErrorDomain, -998, NSDictionary::dictionaryWithKeysAndObjects({
                { NSLocalizedDescriptionKey, NSSTR("Invalid JSON object included in Graph batch response") },
                { NSLocalizedFailureReasonErrorKey, NSSTR("Graph batch response should be an array of dictionaries or null") },
            }));
        }
        return nullptr;
    }
    Ref<NSString> text = bodyText(dictionary->objectForKey(NSSTR("body")));
    if (!text)
        return Ref<NSObject>(dictionary);
    std::string bytes = text->utf8();
    Ref<NSError> readerError;
    Ref<NSObject> value = HVJSONReadLenient(NSData::dataWithBytes(bytes.data(), bytes.size()).get(), &readerError);
    if (value) {
        if (Ref<NSError> apiError = make<_HVGraphErrorParser>()->parseErrorFromJSONObject(value.get())) {
            if (error)
                *error = apiError;
            return nullptr;
        }
        return value;
    }
    Ref<NSString> trimmed = text->stringByTrimmingCharactersInSet(NSCharacterSet::whitespaceAndNewlineCharacterSet());
    if (trimmed->isEqualToString(NSSTR("true")) || trimmed->isEqualToString(NSSTR("false")))
        return NSDictionary::dictionaryWithObject(NSNumber::numberWithBool(trimmed->isEqualToString(NSSTR("true"))).get(), NSSTR("result"));
    if (error)
        *error = readerError ? readerError : hv::_apiJSONFragmentParseError(trimmed.get());
    return nullptr;
}

Ref<NSArray> _HVGraphBatchResponseParser::parseJSONDictionary(NSObject* object) const
{
    auto* dictionary = dyn_cast<NSDictionary>(object);
    if (!dictionary)
        return nullptr;
    Ref<NSMutableArray> results = NSMutableArray::array();
    dictionary->enumerateKeysAndObjectsUsingBlock([&](NSObject* key, NSObject* value, bool* stop) {
        auto* name = dyn_cast<NSString>(key);
        if (!name) {
            *stop = true;
            return;
        }
        Ref<NSError> error;
        Ref<NSObject> content = parseJSONObject(value, &error);
        if (content) {
            results->addObject(content.get());
            return;
        }
        Ref<NSMutableDictionary> userInfo = error && error->userInfo() ? error->userInfo()->mutableCopy() : NSMutableDictionary::dictionary();
        userInfo->setObject(name, NSSTR("batchName"));
        results->addObject(NSError::errorWithDomain(error ? error->domain() : HVAPIErrorDomain, error ? error->code() : 0, userInfo.get()).get());
    });
    return results;
}
