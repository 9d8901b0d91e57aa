// HVCarrier.h: an immutable copy of the platform's carrier record. Any
// thread.
#pragma once

#include <Foundation/NSString.h>

class CTCarrier;

class HVCarrier : public NSObject {
    OBJC_CLASS(HVCarrier, NSObject)
public:
    // initWithCarrier: copies the four strings and the VoIP flag.
    explicit HVCarrier(CTCarrier* carrier);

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
