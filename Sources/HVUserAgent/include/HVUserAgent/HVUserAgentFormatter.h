// HVUserAgentFormatter.h: the application's user agent, built once per
// formatter and kept for its life (later changes of locale, carrier or
// version do not show in it). Network requests, the chat and the crash
// upload ask it through HVUserAgentFormatting. Any thread.
#pragma once

#include <HVBase/HVExceptionHandler.h>

#include <Foundation/NSString.h>
#include <ObjC/Lock.h>

#include <functional>

class HVLocaleMap;

// Builds a user agent from an app name and a server locale.
using HVUserAgentFormatterBlock = std::function<Ref<NSString>(NSString* appName, NSString* locale)>;

class HVUserAgentFormatter : public NSObject, public HVUserAgentFormatting {
    OBJC_CLASS(HVUserAgentFormatter, NSObject, HVUserAgentFormatting)
public:
    // initWithAppName:localeMap: formats with HVUserAgentString.
    HVUserAgentFormatter(NSString* appName, HVLocaleMap* localeMap);
    // initWithAppName:localeMap:formatterBlock:
    HVUserAgentFormatter(NSString* appName, HVLocaleMap* localeMap, HVUserAgentFormatterBlock formatterBlock);
    ~HVUserAgentFormatter() override;

    // The block's answer for the app name and the map's preferred locale,
    // asked on the first call and kept.
    Ref<NSString> formattedUserAgent() override EXCLUDES(m_lock);

private:
    const Ref<NSString> m_appName;
    const Ref<HVLocaleMap> m_localeMap;
    const HVUserAgentFormatterBlock m_formatterBlock;
    Lock m_lock;
    Ref<NSString> m_cachedUserAgent GUARDED_BY(m_lock);
};
