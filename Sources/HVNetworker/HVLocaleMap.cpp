// HVLocaleMap.cpp
#include <HVNetworker/HVLocaleMap.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSPropertyListSerialization.h>
#include <ObjC/Reflection.h>

#include <string_view>

OBJC_REGISTER_CLASS(HVLocaleMap,
    .classMethods = {
        objc_class_method<&HVLocaleMap::singletonAccessor, "singletonAccessor">(),
        objc_class_method<&HVLocaleMap::sharedMapObject, "sharedMap">(),
    })

namespace {

// The property list "AppleToHvLocales.plist", built into the library.
constexpr std::string_view kAppleToHvLocales = R"PLIST(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>ar</key><dict><key>hvtLocale</key><string>ar_AR</string></dict>
	<key>ca</key><dict><key>hvtLocale</key><string>ca_ES</string></dict>
	<key>cs</key><dict><key>hvtLocale</key><string>cs_CZ</string></dict>
	<key>da</key><dict><key>hvtLocale</key><string>da_DK</string></dict>
	<key>de</key><dict><key>hvtLocale</key><string>de_DE</string></dict>
	<key>el</key><dict><key>hvtLocale</key><string>el_GR</string></dict>
	<key>en</key><dict><key>hvtLocale</key><string>en_US</string></dict>
	<key>en-GB</key><dict><key>hvtLocale</key><string>en_GB</string></dict>
	<key>en_GB</key><dict><key>hvtLocale</key><string>en_GB</string></dict>
	<key>es</key><dict><key>hvtLocale</key><string>es_LA</string></dict>
	<key>es-ES</key><dict><key>hvtLocale</key><string>es_ES</string></dict>
	<key>fi</key><dict><key>hvtLocale</key><string>fi_FI</string></dict>
	<key>fr</key><dict><key>hvtLocale</key><string>fr_FR</string></dict>
	<key>he</key><dict><key>hvtLocale</key><string>he_IL</string></dict>
	<key>hi</key><dict><key>hvtLocale</key><string>hi_IN</string></dict>
	<key>hr</key><dict><key>hvtLocale</key><string>hr_HR</string></dict>
	<key>hu</key><dict><key>hvtLocale</key><string>hu_HU</string></dict>
	<key>id</key><dict><key>hvtLocale</key><string>id_ID</string></dict>
	<key>it</key><dict><key>hvtLocale</key><string>it_IT</string></dict>
	<key>ja</key><dict><key>hvtLocale</key><string>ja_JP</string></dict>
	<key>ko</key><dict><key>hvtLocale</key><string>ko_KR</string></dict>
	<key>ms</key><dict><key>hvtLocale</key><string>ms_MY</string></dict>
	<key>nb</key><dict><key>hvtLocale</key><string>nb_NO</string></dict>
	<key>nl</key><dict><key>hvtLocale</key><string>nl_NL</string></dict>
	<key>pl</key><dict><key>hvtLocale</key><string>pl_PL</string></dict>
	<key>pt</key><dict><key>hvtLocale</key><string>pt_BR</string></dict>
	<key>pt-PT</key><dict><key>hvtLocale</key><string>pt_PT</string></dict>
	<key>pt_PT</key><dict><key>hvtLocale</key><string>pt_PT</string></dict>
	<key>ro</key><dict><key>hvtLocale</key><string>ro_RO</string></dict>
	<key>ru</key><dict><key>hvtLocale</key><string>ru_RU</string></dict>
	<key>sk</key><dict><key>hvtLocale</key><string>sk_SK</string></dict>
	<key>sv</key><dict><key>hvtLocale</key><string>sv_SE</string></dict>
	<key>th</key><dict><key>hvtLocale</key><string>th_TH</string></dict>
	<key>tr</key><dict><key>hvtLocale</key><string>tr_TR</string></dict>
	<key>uk</key><dict><key>hvtLocale</key><string>uk_UA</string></dict>
	<key>vi</key><dict><key>hvtLocale</key><string>vi_VN</string></dict>
	<key>zh-Hans</key><dict><key>hvtLocale</key><string>zh_CN</string></dict>
	<key>zh-Hant</key><dict><key>hvtLocale</key><string>zh_TW</string></dict>
	<key>zh_CN</key><dict><key>hvtLocale</key><string>zh_CN</string></dict>
	<key>zh_TW</key><dict><key>hvtLocale</key><string>zh_TW</string></dict>
</dict>
</plist>
)PLIST";

}

HVLocaleMap::HVLocaleMap() = default;
HVLocaleMap::~HVLocaleMap() = default;

HVLocaleMap* HVLocaleMap::sharedMap()
{
    static HVLocaleMap* const shared = make<HVLocaleMap>().leakRef();
    return shared;
}

SEL HVLocaleMap::singletonAccessor()
{
    return SELECTOR(sharedMap);
}

Ref<NSDictionary> HVLocaleMap::localeTable()
{
    static NSDictionary* const table = [] {
        Ref<NSData> data = NSData::dataWithBytes(kAppleToHvLocales.data(), kAppleToHvLocales.size());
        Ref<NSObject> plist = NSPropertyListSerialization::propertyListWithData(data.get(), NSPropertyListReadOptions(0), nullptr, nullptr);
        Ref<NSDictionary> dictionary(dyn_cast<NSDictionary>(plist.get()));
        return (dictionary ? dictionary : NSDictionary::dictionary()).leakRef();
    }();
    return table;
}

Ref<NSString> HVLocaleMap::preferredHVLocale()
{
    Locker locker { m_lock };
    if (m_preferredHVLocale)
        return m_preferredHVLocale;
    Ref<NSDictionary> table = localeTable();
    Ref<NSArray> localizations = NSBundle::mainBundle()->preferredLocalizations();
    for (NSUInteger i = 0; localizations && i < localizations->count(); ++i) {
        auto* entry = dyn_cast<NSDictionary>(table->objectForKey(localizations->objectAtIndex(i)));
        if (auto* locale = entry ? dyn_cast<NSString>(entry->objectForKey(NSSTR("hvtLocale"))) : nullptr) {
            m_preferredHVLocale = locale;
            return m_preferredHVLocale;
        }
    }
    m_preferredHVLocale = NSSTR("en_US");
    return m_preferredHVLocale;
}

void HVLocaleMap::setPreferredHVLocale(NSString* locale)
{
    Locker locker { m_lock };
    m_preferredHVLocale = locale ? locale->copy() : nullptr;
}
