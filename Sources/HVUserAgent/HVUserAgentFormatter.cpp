#include <HVUserAgent/HVUserAgentFormatter.h>

#include <HVUserAgent/HVUserAgent.h>

#include <HVNetworker/HVLocaleMap.h>

#include <ObjC/Reflection.h>

OBJC_REGISTER_CLASS(HVUserAgentFormatter,
    .methods = { objc_method<&HVUserAgentFormatter::formattedUserAgent, "formattedUserAgent">() })

HVUserAgentFormatter::HVUserAgentFormatter(NSString* appName, HVLocaleMap* localeMap)
    : HVUserAgentFormatter(appName, localeMap, [](NSString* name, NSString* locale) { return HVUserAgentString(name, locale); })
{
}

HVUserAgentFormatter::HVUserAgentFormatter(NSString* appName, HVLocaleMap* localeMap, HVUserAgentFormatterBlock formatterBlock)
    : m_appName(appName ? appName->copy() : nullptr)
    , m_localeMap(localeMap)
    , m_formatterBlock(std::move(formatterBlock))
{
}

HVUserAgentFormatter::~HVUserAgentFormatter() = default;

Ref<NSString> HVUserAgentFormatter::formattedUserAgent()
{
    Locker locker { m_lock };
    if (!m_cachedUserAgent && m_formatterBlock) {
        Ref<NSString> locale = m_localeMap ? m_localeMap->preferredHVLocale() : nullptr;
        Ref<NSString> userAgent = m_formatterBlock(m_appName.get(), locale.get());
        m_cachedUserAgent = userAgent ? userAgent->copy() : nullptr;
    }
    return m_cachedUserAgent;
}
