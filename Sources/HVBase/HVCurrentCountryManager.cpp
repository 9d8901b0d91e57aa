#include <HVBase/HVCurrentCountryManager.h>

#include <HVBase/HVCarrierFetcher.h>

#include <Foundation/NSLocale.h>

#include <cstring>
#include <unicode/uloc.h>

OBJC_REGISTER_CLASS(HVCurrentCountryManager)

namespace {

bool isISOCountryCode(NSString* code)
{
    std::string text = code->utf8();
    for (const char* const* countries = uloc_getISOCountries(); *countries; ++countries) {
        if (text == *countries)
            return true;
    }
    return false;
}

} // namespace

HVCurrentCountryManager::HVCurrentCountryManager()
    : m_incorrectCountryMap(NSDictionary::dictionaryWithKeysAndObjects({ { NSSTR("UK"), NSSTR("GB") }, { NSSTR("JA"), NSSTR("JP") } }))
{
}

HVCurrentCountryManager* HVCurrentCountryManager::sharedInstance()
{
    static HVCurrentCountryManager* const manager = make<HVCurrentCountryManager>().leakRef();
    return manager;
}

Ref<NSDictionary> HVCurrentCountryManager::incorrectCountryMap() const
{
    Locker locker { m_lock };
    return m_incorrectCountryMap;
}

void HVCurrentCountryManager::setIncorrectCountryMap(NSDictionary* map)
{
    Locker locker { m_lock };
    m_incorrectCountryMap = map;
}

Ref<NSString> HVCurrentCountryManager::_countryFromCarrier(HVCarrier* carrier) const
{
    NSString* isoCode = carrier ? carrier->isoCountryCode() : nullptr;
    if (!isoCode || !isoCode->length())
        return nullptr;
    Ref<NSString> code = isoCode->uppercaseString();
    Ref<NSDictionary> map = incorrectCountryMap();
    if (auto* corrected = map ? dyn_cast<NSString>(map->objectForKey(code.get())) : nullptr)
        code = corrected->uppercaseString();
    return isISOCountryCode(code.get()) ? code : nullptr;
}

Ref<NSString> HVCurrentCountryManager::country() const
{
    Ref<HVCarrierFetcher> fetcher = make<HVCarrierFetcher>();
    if (Ref<NSString> fromCarrier = _countryFromCarrier(fetcher->carrier_DEPRECATED().get()))
        return fromCarrier;
    Ref<NSObject> localeCountry = NSLocale::autoupdatingCurrentLocale()->objectForKey(NSLocaleCountryCode);
    auto* code = dyn_cast<NSString>(localeCountry.get());
    return code ? code->uppercaseString() : nullptr;
}
