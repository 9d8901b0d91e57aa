#include <CoreTelephony/CTCarrier.h>

#include <Foundation/NSString.h>
#include <UIKit/PlatformSettings.h>

OBJC_REGISTER_CLASS(CTCarrier)

static Ref<NSString> stringOrNil(const std::string& value)
{
    return value.empty() ? nullptr : NSString::stringWithUTF8String(value);
}

CTCarrier::CTCarrier(const PlatformCarrier& carrier)
    : m_carrierName(stringOrNil(carrier.carrierName))
    , m_mobileCountryCode(stringOrNil(carrier.mobileCountryCode))
    , m_mobileNetworkCode(stringOrNil(carrier.mobileNetworkCode))
    , m_isoCountryCode(stringOrNil(carrier.isoCountryCode))
    , m_allowsVOIP(carrier.allowsVOIP)
{
}

CTCarrier::~CTCarrier() = default;
