// HVRequestDeviceAPIContext.cpp
#include <HVNetworker/HVRequestDeviceAPIContext.h>

#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSJSONSerialization.h>
#include <Foundation/NSNumber.h>

OBJC_REGISTER_CLASS(HVRequestDeviceAPIContext)

namespace {

Ref<NSDictionary> copyOrEmpty(NSDictionary* dictionary)
{
    return dictionary ? dictionary->copy() : NSDictionary::dictionary();
}

}

HVRequestDeviceAPIContext::HVRequestDeviceAPIContext(NSString* method)
    : m_method(method ? method->copy() : nullptr)
{
}

HVRequestDeviceAPIContext::~HVRequestDeviceAPIContext() = default;

void HVRequestDeviceAPIContext::setDeviceContext(NSDictionary* context)
{
    m_deviceContext = context ? context->copy() : nullptr;
}

void HVRequestDeviceAPIContext::setAppContext(NSDictionary* context)
{
    m_appContext = context ? context->copy() : nullptr;
}

void HVRequestDeviceAPIContext::setMethodContext(NSDictionary* context)
{
    m_methodContext = context ? context->copy() : nullptr;
}

void HVRequestDeviceAPIContext::setThirdPartyAppId(NSString* appId)
{
    m_thirdPartyAppId = appId ? appId->copy() : nullptr;
}

Ref<NSDictionary> HVRequestDeviceAPIContext::requestParameters() const
{
    if (!m_method || !m_method->length())
        return nullptr;
    Ref<NSMutableDictionary> deviceContext = m_deviceContext ? m_deviceContext->mutableCopy() : NSMutableDictionary::dictionary();
    if (m_thirdPartyAppId)
        deviceContext->setObject(m_thirdPartyAppId.get(), NSSTR("third_party_id"));
    Ref<NSDictionary> object = NSDictionary::dictionaryWithKeysAndObjects({
        { NSSTR("method"), m_method.get() },
        { NSSTR("device_context"), deviceContext->copy().get() },
        { NSSTR("app_context"), copyOrEmpty(m_appContext.get()).get() },
        { NSSTR("method_context"), copyOrEmpty(m_methodContext.get()).get() },
    });
    Ref<NSData> JSON = NSJSONSerialization::dataWithJSONObject(object.get(), NSJSONWritingOptions(0), nullptr);
    if (!JSON)
        return nullptr;
    return NSDictionary::dictionaryWithObject(NSString::stringWithUTF8String(JSON->view()).get(), NSSTR("device_api"));
}

bool HVParseDeviceAPIResponse(NSObject* element, Ref<NSObject>* control, Ref<NSObject>* response, Ref<NSObject>* successResponse, Ref<NSError>* error)
{
    auto* dictionary = dyn_cast<NSDictionary>(element);
    auto* type = dictionary ? dyn_cast<NSString>(dictionary->objectForKey(NSSTR("response_type"))) : nullptr;
    if (!type || !type->isEqualToString(NSSTR("device_api")))
        return false;
    auto* internalResult = dyn_cast<NSDictionary>(dictionary->objectForKey(NSSTR("internal_result")));
    if (control)
        *control = internalResult ? internalResult->objectForKey(NSSTR("control")) : nullptr;
    if (response)
        *response = internalResult ? internalResult->objectForKey(NSSTR("response")) : nullptr;
    if (successResponse)
        *successResponse = dictionary->objectForKey(NSSTR("api_success_response"));
    if (error) {
        if (auto* errorResponse = dyn_cast<NSDictionary>(dictionary->objectForKey(NSSTR("api_error_response")))) {
            auto* domain = dyn_cast<NSString>(errorResponse->objectForKey(NSSTR("domain")));
            auto* code = dyn_cast<NSNumber>(errorResponse->objectForKey(NSSTR("code")));
            *error = NSError::errorWithDomain(domain ? domain : NSSTR(""), code ? code->intValue() : 0, errorResponse);
        }
    }
    return true;
}
