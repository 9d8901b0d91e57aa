// HVCurrentCountryManager.h: the user's current country, from the carrier
// or else the locale.
#pragma once

#include <HVBase/HVCarrier.h>

#include <Foundation/NSDictionary.h>
#include <ObjC/Lock.h>

class HVCurrentCountryManager : public NSObject {
    OBJC_CLASS(HVCurrentCountryManager, NSObject)
public:
    // The incorrect-country map starts as {"UK": "GB", "JA": "JP"}.
    HVCurrentCountryManager();

    static HVCurrentCountryManager* sharedInstance();

    // Wrong upper-case codes some carriers report, to the right ISO codes.
    Ref<NSDictionary> incorrectCountryMap() const EXCLUDES(m_lock);
    void setIncorrectCountryMap(NSDictionary* map) EXCLUDES(m_lock);

    // Upper case ISO 3166 code of the carrier's country, else of the
    // current locale; nil when neither has one.
    Ref<NSString> country() const;
    // Nil unless the carrier's code (mapped) is an ISO country code.
    Ref<NSString> _countryFromCarrier(HVCarrier* carrier) const;

private:
    mutable Lock m_lock;
    Ref<NSDictionary> m_incorrectCountryMap GUARDED_BY(m_lock);
};
