// HVLocaleMap.h: the server locale the requests name ("locale"): the first
// of the main bundle's preferred localizations that the table
// "AppleToHvLocales" maps, else "en_US". Worked out on the first read and
// kept. Any thread.
#pragma once

#include <HVBase/HVAccessorDeclaring.h>
#include <HVBase/HVTestable.h>

#include <Foundation/NSString.h>
#include <ObjC/Lock.h>

class NSDictionary;

class HVLocaleMap : public NSObject, public HVAccessorDeclaring, public HVTestable {
    OBJC_CLASS(HVLocaleMap, NSObject, HVAccessorDeclaring, HVTestable)
public:
    HVLocaleMap();
    ~HVLocaleMap() override;

    static HVLocaleMap* sharedMap();
    // The selector of sharedMap (class methods "singletonAccessor" and
    // "sharedMap").
    static SEL singletonAccessor();
    static Ref<HVLocaleMap> sharedMapObject() { return sharedMap(); }

    Ref<NSString> preferredHVLocale() EXCLUDES(m_lock);
    void setPreferredHVLocale(NSString* locale) EXCLUDES(m_lock);

    // The table: localization identifier to a dictionary with "hvtLocale".
    static Ref<NSDictionary> localeTable();

private:
    Lock m_lock;
    Ref<NSString> m_preferredHVLocale GUARDED_BY(m_lock);
};
