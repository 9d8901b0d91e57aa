#include <HVBase/HVCarrier.h>

OBJC_REGISTER_CLASS(HVCarrier, NSObject)
OBJC_REGISTER_CLASS(HVTelephonyCarrierRecord, NSObject)

NSString* const HVRadioAccessTechnologyDidChangeNotification = NSString::constantString("CTRadioAccessTechnologyDidChangeNotification");

namespace {

Ref<NSString> copied(NSString* string)
{
    return string ? string->copy() : nullptr;
}

} // namespace

HVCarrier::HVCarrier(HVTelephonyCarrierRecord* carrier)
{
    if (!carrier)
        return;
    m_carrierName = copied(carrier->carrierName.get());
    m_mobileCountryCode = copied(carrier->mobileCountryCode.get());
    m_mobileNetworkCode = copied(carrier->mobileNetworkCode.get());
    m_isoCountryCode = copied(carrier->isoCountryCode.get());
    m_allowsVOIP = carrier->allowsVOIP;
}
