// CTCarrier.h: what the SIM says about its carrier. Immutable; any thread.
#pragma once

#include <ObjC/NSObject.h>

class NSString;
struct PlatformCarrier;

class CTCarrier : public NSObject {
    OBJC_CLASS(CTCarrier, NSObject)
public:
    // Made by the framework from the settings' record; empty strings become
    // nil.
    explicit CTCarrier(const PlatformCarrier& carrier);
    ~CTCarrier() override;

    NSString* carrierName() const { return m_carrierName.get(); }
    NSString* mobileCountryCode() const { return m_mobileCountryCode.get(); }
    NSString* mobileNetworkCode() const { return m_mobileNetworkCode.get(); }
    NSString* isoCountryCode() const { return m_isoCountryCode.get(); }
    bool allowsVOIP() const { return m_allowsVOIP; }

private:
    Ref<NSString> m_carrierName;
    Ref<NSString> m_mobileCountryCode;
    Ref<NSString> m_mobileNetworkCode;
    Ref<NSString> m_isoCountryCode;
    bool m_allowsVOIP { false };
};
