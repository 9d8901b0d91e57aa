// HVRequestDeviceAPIContext.h: one call of the server's device API carried
// along with a graph batch: a method name and three context dictionaries,
// sent as the parameter "device_api". The server appends its answer as an
// extra last element of the batch response, read with
// HVParseDeviceAPIResponse.
#pragma once

#include <Foundation/NSString.h>

class NSDictionary;
class NSError;

class HVRequestDeviceAPIContext : public NSObject {
    OBJC_CLASS(HVRequestDeviceAPIContext, NSObject)
public:
    // initWithMethod: — the method name is copied.
    explicit HVRequestDeviceAPIContext(NSString* method);
    ~HVRequestDeviceAPIContext() override;

    NSString* method() const { return m_method.get(); }
    NSDictionary* deviceContext() const { return m_deviceContext.get(); }
    void setDeviceContext(NSDictionary* context);
    NSDictionary* appContext() const { return m_appContext.get(); }
    void setAppContext(NSDictionary* context);
    NSDictionary* methodContext() const { return m_methodContext.get(); }
    void setMethodContext(NSDictionary* context);
    NSString* thirdPartyAppId() const { return m_thirdPartyAppId.get(); }
    void setThirdPartyAppId(NSString* appId);

    // {"device_api": JSON text of "method", "device_context" (with
    // "third_party_id"), "app_context", "method_context"}; nil for an empty
    // method name.
    Ref<NSDictionary> requestParameters() const;

private:
    const Ref<NSString> m_method;
    Ref<NSDictionary> m_deviceContext;
    Ref<NSDictionary> m_appContext;
    Ref<NSDictionary> m_methodContext;
    Ref<NSString> m_thirdPartyAppId;
};

// Whether the element is the device API's answer ("response_type" is
// "device_api"); then each given output gets its part: control and
// response from "internal_result", the success response, and an error from
// "api_error_response" (its "domain" and "code", the object as user info)
// when that is present. Nothing is set on false.
bool HVParseDeviceAPIResponse(NSObject* element, Ref<NSObject>* control, Ref<NSObject>* response, Ref<NSObject>* successResponse, Ref<NSError>* error);
