// CTTelephonyNetworkInfo.h: the subscriber's carrier and the cellular
// radio's access technology, read from PlatformSettings on each call, and
// their change reports. Any thread.
#pragma once

#include <UIKit/PlatformSettings.h>

#include <ObjC/Lock.h>
#include <ObjC/NSObject.h>

#include <functional>
#include <optional>
#include <string>

class CTCarrier;
class NSString;

// Posted on the default centre, with the new technology string as object,
// when the radio access technology changes.
extern NSString* const CTRadioAccessTechnologyDidChangeNotification; // "CTRadioAccessTechnologyDidChangeNotification"

class CTTelephonyNetworkInfo : public NSObject {
    OBJC_CLASS(CTTelephonyNetworkInfo, NSObject)
public:
    using ProviderDidUpdateNotifier = std::function<void(CTCarrier*)>;

    CTTelephonyNetworkInfo();
    ~CTTelephonyNetworkInfo() override;

    // A new record of the SIM's carrier; nil without a SIM.
    Ref<CTCarrier> subscriberCellularProvider() const;
    // Nil without a cellular connection. Answered from system 7 on
    // (respondsToSelector tells).
    Ref<NSString> currentRadioAccessTechnology() const;

    // Called on a global queue with a new record after each change of the
    // carrier. An empty function removes it.
    ProviderDidUpdateNotifier subscriberCellularProviderDidUpdateNotifier() const;
    void setSubscriberCellularProviderDidUpdateNotifier(ProviderDidUpdateNotifier notifier);

    bool respondsToSelector(SEL selector) const override;

private:
    mutable Lock m_notifierLock;
    ProviderDidUpdateNotifier m_notifier GUARDED_BY(m_notifierLock);
};

// The modem's side, for tests: store the new value in PlatformSettings and
// report it as the platform does (the carrier to each network info's
// notifier, the technology by notification). Nothing is reported when the
// value stays the same.
void CTTelephonySetSubscriberCellularProvider(std::optional<PlatformCarrier> carrier);
void CTTelephonySetCurrentRadioAccessTechnology(const std::string& technology);
