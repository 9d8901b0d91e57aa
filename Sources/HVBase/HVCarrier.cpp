#include <HVBase/HVCarrier.h>

#include <CoreTelephony/CTCarrier.h>

OBJC_REGISTER_CLASS(HVCarrier)

static Ref<NSString> copied(NSString* string)
{
    return string ? string->copy() : nullptr;
}

HVCarrier::HVCarrier(CTCarrier* carrier)
{
    if (!carrier)
        return;
    m_carrierName = copied(carrier->carrierName());
    m_mobileCountryCode = copied(carrier->mobileCountryCode());
    m_mobileNetworkCode = copied(carrier->mobileNetworkCode());
    m_isoCountryCode = copied(carrier->isoCountryCode());
    m_allowsVOIP = carrier->allowsVOIP();
}
