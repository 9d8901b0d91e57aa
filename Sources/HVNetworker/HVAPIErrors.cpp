// HVAPIErrors.cpp: the API error domain, its tests, the error-body parser
// and the response value.
#include <HVNetworker/HVAPIErrors.h>

#include <HVNetworker/HVJSONReader.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVCoreLocale.h>

#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <UIKit/UIAlertView.h>

#include <optional>

NSString* const HVAPIErrorDomain = NSString::constantString("HVAPIErrorDomain");
NSString* const HVAPIErrorSubCode = NSString::constantString("HVAPIErrorSubCode");
NSString* const HVAPIDeveloperFacingErrorDescriptionKey = NSString::constantString("HVAPIDeveloperFacingErrorDescriptionKey");
NSString* const HVAPIErrorIsSilentKey = NSString::constantString("HVAPIErrorIsSilentKey");
NSString* const HVAPIErrorIsTransientKey = NSString::constantString("HVAPIErrorIsTransientKey");
NSString* const HVAPIErrorRequiresReauthenticationKey = NSString::constantString("HVAPIErrorRequiresReauthenticationKey");
NSString* const HVAPIExtraErrorInfo = NSString::constantString("HVAPIExtraErrorInfo");
NSString* const HVAPIExtraErrorData = NSString::constantString("HVAPIExtraErrorData");
NSString* const HVAPIErrorHTTPStatusCodeKey = NSString::constantString("httpStatusCode");
NSString* const HVAPIErrorDataKey = NSString::constantString("error_data");
NSString* const HVAPIJSONFragmentKey = NSString::constantString("JSONFragment");

OBJC_REGISTER_CLASS(_HVGraphErrorParser)
OBJC_REGISTER_CLASS(HVAPIResponse)

namespace {

bool isAPIError(NSError* error)
{
    return error && error->domain() && error->domain()->isEqualToString(HVAPIErrorDomain);
}

bool flag(NSError* error, NSString* key)
{
    if (!isAPIError(error) || !error->userInfo())
        return false;
    NSObject* value = error->userInfo()->objectForKey(key);
    if (auto* number = dyn_cast<NSNumber>(value))
        return number->boolValue();
    if (auto* text = dyn_cast<NSString>(value))
        return text->boolValue();
    return false;
}

// The integer value of something that answers integerValue: numbers and
// strings (a string that is no number gives 0).
std::optional<NSInteger> integerValue(NSObject* value)
{
    if (auto* number = dyn_cast<NSNumber>(value))
        return number->integerValue();
    if (auto* text = dyn_cast<NSString>(value))
        return text->integerValue();
    return std::nullopt;
}

}

bool HVAPIErrorIsSilent(NSError* error)
{
    return flag(error, HVAPIErrorIsSilentKey);
}

bool HVAPIErrorRequiresReauthentication(NSError* error)
{
    return flag(error, HVAPIErrorRequiresReauthenticationKey);
}

bool HVAPIErrorIsTransient(NSError* error)
{
    if (!isAPIError(error))
        return true;
    if (NSDictionary* info = error->userInfo(); info && info->objectForKey(HVAPIErrorIsTransientKey))
        return flag(error, HVAPIErrorIsTransientKey);
    switch (static_cast<uint32_t>(error->code())) {
    case 10:
    case 100:
    case 190:
    case 200:
    case 368:
    case 400:
    case 401:
    case 406:
    case 411:
    case 500:
    case 3309:
    case 6000:
    case 6001:
        return false;
    default:
        return true;
    }
}

void HVShowPolicyBlockAlertForError(NSError* error)
{
    HVCAssertMainThread();
    if (!isAPIError(error) || (error->code() != 500 && error->code() != 368))
        return;
    Ref<NSString> message = HVCoreLocaleLocalizedStringFromBundle(
        NSSTR("You recently posted something that violates Halvora policies, so you're temporarily blocked from using this feature. For more information, visit the Help Center. \n"
              "To keep from getting blocked again, please make sure you've read and understand Halvora's Community Standards."),
        NSSTR("Error dialog body. Shown after a user attempts to make a post who previously had posted abusive content, such as a link to a spam website."),
        nullptr, nullptr, nullptr);
    Ref<NSString> title = HVCoreLocaleLocalizedStringFromBundle(NSSTR("Blocked"), NSSTR("Error dialog title. Shown after an attempt to make a post has failed."),
        nullptr, nullptr, nullptr);
    auto alert = make<UIAlertView>(title, message, nullptr, HVLocalizedOKTitle());
    alert->show();
}

Ref<NSError> hv::_apiJSONFragmentParseError(NSString* fragment)
{
    Ref<NSMutableDictionary> info = NSMutableDictionary::dictionaryWithKeysAndObjects({
        { NSLocalizedDescriptionKey, NSSTR("Unable to parse invalid JSON fragment value.") },
        { NSLocalizedFailureReasonErrorKey, NSSTR("JSON fragment value received was nether true nor false.") },
    });
    if (fragment)
        info->setObject(fragment, HVAPIJSONFragmentKey);
    return NSError::errorWithDomain(HVAPIErrorDomain, HVAPIErrorCodeInvalidJSON, info);
}

// MARK: - The error parser

Ref<NSError> _HVGraphErrorParser::parseErrorFromJSONObject(NSObject* object) const
{
    if (!dyn_cast<NSDictionary>(object))
        return nullptr;
    Ref<NSDictionary> errorDictionary;
    if (_isGraphQLError(object, &errorDictionary))
        return _parseGraphQLError(errorDictionary);
    if (_isGraphAPIError(object, &errorDictionary))
        return _parseGraphAPIError(errorDictionary);
    if (_isBadBatchError(object, &errorDictionary))
        return _parseBadBatchError(errorDictionary);
    if (_isRestAPIError(object, &errorDictionary))
        return _parseRestAPIError(errorDictionary);
    return nullptr;
}

bool _HVGraphErrorParser::_isGraphAPIError(NSObject* object, Ref<NSDictionary>* errorDictionary) const
{
    HVAssert(errorDictionary);
    auto* dictionary = dyn_cast<NSDictionary>(object);
    if (!dictionary)
        return false;
    Ref<NSObject> candidate = dictionary->objectForKey(NSSTR("error"));
    if (!candidate && dictionary->count() == 1) {
        // A streamed batch chunk: one member whose element carries the error
        // in its body.
        for (NSObject* key : *dictionary) {
            auto* element = dyn_cast<NSDictionary>(dictionary->objectForKey(key));
            auto* body = element ? dyn_cast<NSString>(element->objectForKey(NSSTR("body"))) : nullptr;
            if (!body)
                continue;
            std::string text = body->utf8();
            Ref<NSError> readerError;
            Ref<NSObject> parsed = HVJSONReadLenient(NSData::dataWithBytes(text.data(), static_cast<NSUInteger>(text.size())), &readerError);
            if (auto* inner = dyn_cast<NSDictionary>(parsed.get()); inner && !readerError)
                candidate = inner->objectForKey(NSSTR("error"));
        }
    }
    auto* error = dyn_cast<NSDictionary>(candidate.get());
    if (!error || (!error->objectForKey(NSSTR("code")) && !error->objectForKey(NSSTR("message")) && !error->objectForKey(NSSTR("type"))))
        return false;
    if (errorDictionary)
        *errorDictionary = error;
    return true;
}

bool _HVGraphErrorParser::_isGraphQLError(NSObject* object, Ref<NSDictionary>* errorDictionary) const
{
    HVAssert(errorDictionary);
    Ref<NSDictionary> error;
    if (!_isGraphAPIError(object, &error))
        return false;
    for (NSString* key : { NSSTR("description"), NSSTR("summary"), NSSTR("is_silent"), NSSTR("is_transient"), NSSTR("requires_reauth") }) {
        if (!error->objectForKey(key))
            return false;
    }
    if (errorDictionary)
        *errorDictionary = error;
    return true;
}

bool _HVGraphErrorParser::_isBadBatchError(NSObject* object, Ref<NSDictionary>* errorDictionary) const
{
    auto* dictionary = dyn_cast<NSDictionary>(object);
    if (!dictionary || !dictionary->objectForKey(NSSTR("error")) || !dictionary->objectForKey(NSSTR("error_description")))
        return false;
    if (errorDictionary)
        *errorDictionary = dictionary;
    return true;
}

bool _HVGraphErrorParser::_isRestAPIError(NSObject* object, Ref<NSDictionary>* errorDictionary) const
{
    auto* dictionary = dyn_cast<NSDictionary>(object);
    if (!dictionary || !dictionary->objectForKey(NSSTR("error_code")) || !dictionary->objectForKey(NSSTR("error_msg")))
        return false;
    if (errorDictionary)
        *errorDictionary = dictionary;
    return true;
}

Ref<NSError> _HVGraphErrorParser::_parseGraphQLError(NSDictionary* errorDictionary) const
{
    HVAssert(errorDictionary);
    Ref<NSMutableDictionary> info = NSMutableDictionary::dictionary();
    if (!errorDictionary)
        return NSError::errorWithDomain(HVAPIErrorDomain, HVAPIErrorCodeNonNumericCode, info);
    struct Entry {
        NSString* bodyKey;
        NSString* infoKey;
        bool wantsString;
    } entries[] = {
        { NSSTR("summary"), NSLocalizedDescriptionKey, true },
        { NSSTR("description"), NSLocalizedFailureReasonErrorKey, true },
        { NSSTR("is_silent"), HVAPIErrorIsSilentKey, false },
        { NSSTR("is_transient"), HVAPIErrorIsTransientKey, false },
        { NSSTR("requires_reauth"), HVAPIErrorRequiresReauthenticationKey, false },
        { NSSTR("debug_info"), HVAPIDeveloperFacingErrorDescriptionKey, true },
    };
    for (const Entry& entry : entries) {
        NSObject* value = errorDictionary->objectForKey(entry.bodyKey);
        if (entry.wantsString ? bool(dyn_cast<NSString>(value)) : bool(dyn_cast<NSNumber>(value)))
            info->setObject(value, entry.infoKey);
    }
    info->setObject(NSNumber::numberWithInt(m_httpStatusCode), HVAPIErrorHTTPStatusCodeKey);
    NSObject* code = errorDictionary->objectForKey(NSSTR("code"));
    if (auto* number = dyn_cast<NSNumber>(code))
        return NSError::errorWithDomain(HVAPIErrorDomain, number->integerValue(), info);
    info->setObject(NSString::stringWithFormat("GraphQL error code did not respond to integerValue selector. errorCode=%@", code), HVAPIExtraErrorInfo);
    return NSError::errorWithDomain(HVAPIErrorDomain, HVAPIErrorCodeNonNumericCode, info);
}

Ref<NSError> _HVGraphErrorParser::_parseGraphAPIError(NSDictionary* errorDictionary) const
{
    Ref<NSMutableDictionary> info = NSMutableDictionary::dictionary();
    NSObject* message = errorDictionary->objectForKey(NSSTR("message"));
    info->setObject(message ? message : NSSTR("Unknown error."), HVAPIDeveloperFacingErrorDescriptionKey);
    info->setObject(NSNumber::numberWithInt(m_httpStatusCode), HVAPIErrorHTTPStatusCodeKey);
    NSObject* codeValue = errorDictionary->objectForKey(NSSTR("code"));
    std::optional<NSInteger> code = integerValue(codeValue);
    if (!code) {
        info->setObject(NSString::stringWithFormat("Tried to parse graph error, but error code did not respond to integerValue selector. errorCode=%@", codeValue),
            HVAPIExtraErrorInfo);
        code = HVAPIErrorCodeNonNumericCode;
    }
    if (auto* subcode = dyn_cast<NSNumber>(errorDictionary->objectForKey(NSSTR("error_subcode"))))
        info->setObject(subcode, HVAPIErrorSubCode);
    if (NSObject* data = errorDictionary->objectForKey(NSSTR("error_data")))
        info->setObject(data, HVAPIExtraErrorData);
    NSObject* transient = errorDictionary->objectForKey(NSSTR("is_transient"));
    if (auto* number = dyn_cast<NSNumber>(transient))
        info->setObject(NSNumber::numberWithBool(number->boolValue()), HVAPIErrorIsTransientKey);
    else if (auto* text = dyn_cast<NSString>(transient))
        info->setObject(NSNumber::numberWithBool(text->boolValue()), HVAPIErrorIsTransientKey);
    return NSError::errorWithDomain(HVAPIErrorDomain, *code, info);
}

Ref<NSError> _HVGraphErrorParser::_parseBadBatchError(NSDictionary* errorDictionary) const
{
    Ref<NSMutableDictionary> info = NSMutableDictionary::dictionary();
    NSObject* description = errorDictionary->objectForKey(NSSTR("error_description"));
    info->setObject(description ? description : NSSTR("Unknown error."), HVAPIDeveloperFacingErrorDescriptionKey);
    info->setObject(NSNumber::numberWithInt(m_httpStatusCode), HVAPIErrorHTTPStatusCodeKey);
    NSObject* codeValue = errorDictionary->objectForKey(NSSTR("error"));
    std::optional<NSInteger> code = integerValue(codeValue);
    if (!code) {
        info->setObject(NSString::stringWithFormat("Tried to parse bad batch error, but error code did not respond to integerValue selector. errorCode=%@", codeValue),
            HVAPIExtraErrorInfo);
        code = HVAPIErrorCodeNonNumericCode;
    }
    return NSError::errorWithDomain(HVAPIErrorDomain, *code, info);
}

Ref<NSError> _HVGraphErrorParser::_parseRestAPIError(NSDictionary* errorDictionary) const
{
    Ref<NSMutableDictionary> info = NSMutableDictionary::dictionary();
    NSObject* codeValue = errorDictionary->objectForKey(NSSTR("error_code"));
    std::optional<NSInteger> code = integerValue(codeValue);
    if (!code) {
        info->setObject(NSString::stringWithFormat("Tried to parse rest api error, but error code did not respond to integerValue selector. errorCode=%@", codeValue),
            HVAPIExtraErrorInfo);
        code = HVAPIErrorCodeNonNumericCode;
    }
    info->setObject(NSNumber::numberWithInt(m_httpStatusCode), HVAPIErrorHTTPStatusCodeKey);
    NSObject* message = errorDictionary->objectForKey(NSSTR("error_msg"));
    info->setObject(message ? message : NSSTR("Unknown error."), HVAPIDeveloperFacingErrorDescriptionKey);
    if (auto* dataText = dyn_cast<NSString>(errorDictionary->objectForKey(NSSTR("error_data")))) {
        std::string text = dataText->utf8();
        Ref<NSObject> parsed = HVJSONReadStrict(NSData::dataWithBytes(text.data(), static_cast<NSUInteger>(text.size())), nullptr);
        if (auto* data = dyn_cast<NSDictionary>(parsed.get())) {
            info->setObject(data, HVAPIErrorDataKey);
            if (NSObject* title = data->objectForKey(NSSTR("error_title")))
                info->setObject(title, NSLocalizedDescriptionKey);
            if (NSObject* reason = data->objectForKey(NSSTR("error_message")))
                info->setObject(reason, NSLocalizedFailureReasonErrorKey);
        }
    }
    return NSError::errorWithDomain(HVAPIErrorDomain, *code, info);
}

// MARK: - HVAPIResponse

void HVAPIResponse::setHeaderFields(NSDictionary* fields)
{
    m_headerFields = fields ? Ref<NSDictionary>(fields->copy()) : nullptr;
}

void HVAPIResponse::setJSONBodyString(NSString* body)
{
    m_JSONBodyString = body ? body->copy() : nullptr;
}

Ref<NSObject> HVAPIResponse::copyWithZone() const
{
    Ref<HVAPIResponse> copy = cast<HVAPIResponse>(getClass()->createInstance().get());
    copy->setStatusCode(m_statusCode);
    copy->setHeaderFields(m_headerFields);
    copy->setJSONBodyString(m_JSONBodyString);
    return copy;
}

Ref<NSString> HVAPIResponse::description() const
{
    Ref<NSMutableString> text = NSMutableString::stringWithString(NSString::stringWithFormat("%@ statusCode:%d body: ", NSObject::description(), m_statusCode));
    std::u16string body = m_JSONBodyString ? m_JSONBodyString->characters() : std::u16string();
    bool longer = body.size() > 60;
    if (longer)
        body.resize(60);
    text->appendString(NSSTR("\""));
    text->appendString(make<NSString>(std::move(body)));
    if (longer)
        text->appendString(NSSTR("..."));
    text->appendString(NSSTR("\""));
    return text->copy();
}
