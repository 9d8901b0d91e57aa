// HVJSONResponseSerializer.cpp
#include <HVNetworker/HVJSONResponseSerializer.h>

#include <HVNetworker/HVAPIErrors.h>
#include <HVNetworker/HVJSONReader.h>
#include <HVNetworker/HVStringFromDataResponseSerializer.h>

#include <HVBase/NSObject+HVBase.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSCharacterSet.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSException.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSObjCRuntime.h>

#include <cctype>
#include <cstdlib>

NSString* const HVJSONResponseSerializerDomain = NSString::constantString("HVJSONResponseSerializerDomain");
NSString* const HVJSONResponseParserResponse = NSString::constantString("HVJSONResponseParserResponse");
NSString* const HVJSONResponseSerializerReaderErrorKey = NSString::constantString("HVJSONResponseSerializerReaderErrorKey");
NSString* const HVJSONResponseSerializerFragmentParserErrorKey = NSString::constantString("HVJSONResponseSerializerFragmentParserErrorKey");

OBJC_REGISTER_CLASS(HVJSONResponseSerializer)

namespace {

// The signed 64-bit value of an optional sign and the leading digits; 0
// without digits.
long long leadingInteger(const std::string& text)
{
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i])))
        return 0;
    return std::strtoll(text.c_str(), nullptr, 10);
}

}

HVJSONResponseSerializer::HVJSONResponseSerializer(Class expectedType)
{
    if (!expectedType)
        NSException::raise(NSInvalidArgumentException, "expectedType cannot be nil.");
    m_expectedTypes = { expectedType };
}

HVJSONResponseSerializer::HVJSONResponseSerializer(std::vector<Class> expectedTypes)
    : m_expectedTypes(std::move(expectedTypes))
{
    std::erase(m_expectedTypes, nullptr);
    if (m_expectedTypes.empty())
        NSException::raise(NSInvalidArgumentException, "expectedTypes must have more than zero types.");
}

HVJSONResponseSerializer::~HVJSONResponseSerializer() = default;

Ref<NSObject> HVJSONResponseSerializer::_parseJSONDataFragment(NSData* data, Ref<NSError>* error) const
{
    Ref<NSString> decoded = data ? NSString::stringWithUTF8String(data->view()) : nullptr;
    Ref<NSString> trimmed = decoded ? decoded->stringByTrimmingCharactersInSet(NSCharacterSet::whitespaceAndNewlineCharacterSet()) : Ref<NSString>(NSSTR(""));
    if (leadingInteger(trimmed->utf8()) > 0)
        return NSDictionary::dictionaryWithObject(trimmed, NSSTR("result"));
    if (data && data->length() > 5) {
        if (error) {
            *error = NSError::errorWithDomain(HVJSONResponseSerializerDomain, 1, NSDictionary::dictionaryWithKeysAndObjects({
                { NSLocalizedDescriptionKey, NSSTR("JSON response parser could not parse a fragment.") },
                { NSLocalizedFailureReasonErrorKey, NSSTR("The response is not an HVID, or boolean or null value while being under 5 characters.") },
            }));
        }
        return nullptr;
    }
    if (trimmed->isEqualToString(NSSTR("true")))
        return NSDictionary::dictionaryWithObject(NSNumber::numberWithBool(true), NSSTR("result"));
    if (trimmed->isEqualToString(NSSTR("false")))
        return NSDictionary::dictionaryWithObject(NSNumber::numberWithBool(false), NSSTR("result"));
    if (trimmed->isEqualToString(NSSTR("null")))
        return NSDictionary::dictionary();
    if (error)
        *error = hv::_apiJSONFragmentParseError(decoded);
    return nullptr;
}

Ref<NSObject> HVJSONResponseSerializer::serialize(NSData* data, HVResponseProcessor*, Ref<NSError>* error)
{
    Ref<NSError> readerError;
    Ref<NSObject> value = HVJSONReadLenient(data, &readerError);
    if (!value) {
        Ref<NSError> fragmentError;
        value = _parseJSONDataFragment(data, &fragmentError);
        if (!value) {
            if (error) {
                Ref<NSString> body = data ? NSString::stringWithUTF8String(data->view()) : nullptr;
                *error = NSError::errorWithDomain(HVAPIErrorDomain, HVAPIErrorCodeInvalidJSON, NSDictionary::dictionaryWithKeysAndObjects({
                    { NSLocalizedDescriptionKey, NSSTR("JSON response parser could not parse a valid result.") },
                    { NSLocalizedFailureReasonErrorKey, NSSTR("A valid JSON response could not be forumulated from the given input. This could mean the JSON reader failed, no valid fragment (null, true, false or an hvid) is present, or the data held no valid graph error.") },
                    { HVJSONResponseParserResponse, body ? static_cast<NSObject*>(body.get()) : NSSTR("") },
                    { HVJSONResponseSerializerReaderErrorKey, readerError ? static_cast<NSObject*>(readerError.get()) : NSSTR("") },
                    { HVJSONResponseSerializerFragmentParserErrorKey, fragmentError ? static_cast<NSObject*>(fragmentError.get()) : NSSTR("") },
                }));
            }
            return nullptr;
        }
    }
    bool expected = false;
    for (Class cls : m_expectedTypes) {
        if (value->isKindOfClass(cls))
            expected = true;
    }
    if (!expected) {
        if (error) {
            Ref<NSMutableArray> names = NSMutableArray::array();
            for (Class cls : m_expectedTypes)
                names->addObject(NSStringFromClass(cls));
            Ref<NSString> typeNames = names->componentsJoinedByString(NSSTR(", "));
            *error = NSError::errorWithDomain(HVDataSerializerDomain, 1, NSDictionary::dictionaryWithKeysAndObjects({
                { NSLocalizedDescriptionKey, NSString::stringWithFormat("Expected to parse %@ from data.", typeNames) },
                { NSLocalizedFailureReasonErrorKey, NSString::stringWithFormat("The JSON response serializer expected to parse %@ from the incoming data. Instead it parsed %@. This could mean you incorrectly configured the serializer or the server responded with the wrong data type.",
                                                        typeNames, NSStringFromClass(value->getClass())) },
            }));
        }
        return nullptr;
    }
    auto parser = make<_HVGraphErrorParser>();
    if (Ref<NSError> apiError = parser->parseErrorFromJSONObject(value)) {
        if (error)
            *error = apiError;
        return nullptr;
    }
    return value;
}

Ref<NSString> HVJSONResponseSerializer::description() const
{
    Ref<NSMutableArray> names = NSMutableArray::array();
    for (Class cls : m_expectedTypes)
        names->addObject(NSStringFromClass(cls));
    return hv::hv_description(this, NSDictionary::dictionaryWithObject(names, NSSTR("expectedTypes")));
}
