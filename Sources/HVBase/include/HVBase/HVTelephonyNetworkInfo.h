// HVTelephonyNetworkInfo.h: what the telephony cache needs of the
// platform's telephony service: the subscriber's carrier record, the
// current radio access technology and their change reports. A machine
// without telephony has no such object (the cache's block answers nil).
#pragma once

#include <Foundation/NSString.h>
#include <ObjC/Id.h>

#include <functional>

// Posted by the platform when the radio access technology changes.
extern NSString* const HVRadioAccessTechnologyDidChangeNotification; // "CTRadioAccessTechnologyDidChangeNotification"

// The platform's carrier record.
class HVTelephonyCarrierRecord : public NSObject {
    OBJC_CLASS(HVTelephonyCarrierRecord, NSObject)
public:
    // Not thread-safe: filled before it is handed over.
    Ref<NSString> carrierName;
    Ref<NSString> mobileCountryCode;
    Ref<NSString> mobileNetworkCode;
    Ref<NSString> isoCountryCode;
    bool allowsVOIP { false };
};

class HVTelephonyNetworkInfo {
    OBJC_PROTOCOL(HVTelephonyNetworkInfo, NSObjectProtocol)
public:
    virtual ~HVTelephonyNetworkInfo() = default;
    virtual Ref<HVTelephonyCarrierRecord> subscriberCellularProvider() = 0;
    // NO on systems that do not report the radio access technology.
    virtual bool supportsCurrentRadioAccessTechnology() const = 0;
    virtual Ref<NSString> currentRadioAccessTechnology() = 0;
    // Called on each change of the carrier; an empty function removes it.
    virtual void setSubscriberCellularProviderDidUpdateNotifier(std::function<void(HVTelephonyCarrierRecord*)> notifier) = 0;
};
