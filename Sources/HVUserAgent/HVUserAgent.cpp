#include <HVUserAgent/HVUserAgent.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVBuildInfo.h>
#include <HVBase/HVCarrier.h>
#include <HVBase/HVCarrierFetcher.h>
#include <HVBase/HVDevice.h>
#include <HVBase/HVTrace.h>

#include <Foundation/NSBundle.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSThread.h>
#include <Foundation/NSUserDefaults.h>
#include <UIKit/PlatformSettings.h>
#include <UIKit/UIDevice.h>
#include <UIKit/UIScreen.h>
#include <WebKit/UIWebView.h>

#include <cmath>
#include <sys/utsname.h>

NSString* const HVUserAgentSystemVersionKey = NSString::constantString("HVUserAgentSystemVersion");
NSString* const HVUserAgentSystemUserAgentKey = NSString::constantString("HVUserAgentSystemUserAgent");
NSString* const HVUserAgentWebViewDefaultsKey = NSString::constantString("UserAgent");

namespace {

Ref<NSString> replacingEach(NSString* string, std::u16string_view characters, NSString* replacement)
{
    if (!string)
        return nullptr;
    std::u16string result;
    for (char16_t c : string->characters()) {
        if (characters.find(c) == std::u16string_view::npos)
            result.push_back(c);
        else if (replacement)
            result.append(replacement->characters());
    }
    return make<NSString>(std::move(result));
}

// The system's build: what the platform reads from kern.osversion. Here the
// kernel's release and build, with the web engine that comes with the
// system; at most 64 bytes, as the platform's buffer.
Ref<NSString> systemBuildVersion()
{
    std::string build = PlatformSettings::current().systemBuild;
    if (build.empty()) {
        struct utsname names;
        if (uname(&names) != 0)
            return NSString::string();
        build = std::string(names.release) + " " + names.version + " WebKit " + UIWebView::engineVersion()->UTF8String();
    }
    if (build.size() > 64)
        build.resize(64);
    return HVUserAgentStrippedString(NSString::stringWithUTF8String(build.c_str()));
}

Ref<NSString> systemVersionKey()
{
    return NSString::stringWithFormat("%@.%@", systemBuildVersion().get(), HVUserAgentIsTabletIdiom() ? NSSTR("pad") : NSSTR("phone"));
}

Ref<NSString> bundleVersion()
{
    Ref<NSObject> version = NSBundle::mainBundle()->objectForInfoDictionaryKey(NSSTR("CFBundleVersion"));
    return Ref<NSString>(dyn_cast<NSString>(version.get()));
}

// A nil fact prints as "(null)" on the platform; an empty one as nothing.
NSString* orEmpty(const Ref<NSString>& string)
{
    return string ? string.get() : NSSTR("");
}

} // namespace

Ref<NSString> HVUserAgentEscapedComponent(NSString* component)
{
    return replacingEach(component, u"/;", NSSTR("-"));
}

Ref<NSString> HVUserAgentStrippedString(NSString* string)
{
    return replacingEach(string, std::u16string_view(u"\0 /", 3), nullptr);
}

bool HVUserAgentIsTabletIdiom()
{
    return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad;
}

Ref<NSString> HVUserAgentString(NSString* appName, NSString* locale)
{
    Ref<HVTracer> tracer = HVTraceBegin("HVUserAgentString");
    Ref<NSString> machine = HVUserAgentEscapedComponent(HVUserAgentStrippedString(orEmpty(HVDevice::machineName())).get());
    Ref<NSString> carrierName;
    {
        Ref<HVTracer> carrierTracer = HVTraceBegin("carrier");
        Ref<HVCarrier> carrier = make<HVCarrierFetcher>()->carrier_DEPRECATED();
        if (carrier && carrier->carrierName())
            carrierName = HVUserAgentEscapedComponent(HVUserAgentStrippedString(carrier->carrierName()).get());
        HVTraceEnd(std::move(carrierTracer));
    }
    UIDevice* device = UIDevice::currentDevice();
    CGFloat scale = UIScreen::mainScreen()->scale();
    int screenScale = scale > 0 ? static_cast<int>(std::trunc(scale)) : 1;
    Ref<NSString> userAgent = NSString::stringWithFormat(
        "%@ [HVAN/%@;HVAV/%@;HVBV/%@;HVDV/%@;HVMD/%@;HVSN/%@;HVSV/%@;HVSS/%i; HVCR/%@;HVID/%@;HVLC/%@;HVOP/%x]",
        HVSystemUserAgentString().get(),
        appName,
        HVUserAgentEscapedComponent(HVBuildInfo::appVersion().get()).get(),
        HVUserAgentEscapedComponent(bundleVersion().get()).get(),
        machine.get(),
        HVUserAgentEscapedComponent(device->model().get()).get(),
        HVUserAgentEscapedComponent(device->systemName().get()).get(),
        HVUserAgentEscapedComponent(device->systemVersion().get()).get(),
        screenScale,
        orEmpty(carrierName),
        HVUserAgentIsTabletIdiom() ? NSSTR("tablet") : NSSTR("phone"),
        HVUserAgentEscapedComponent(locale).get(),
        HVDevice::isPad() ? 1u : 5u);
    HVTraceEnd(std::move(tracer));
    return userAgent;
}

Ref<NSString> HVSystemUserAgentString()
{
    static const bool captured = [] {
        _doCreateSystemUserAgentString();
        return true;
    }();
    (void)captured;
    return NSUserDefaults::standardUserDefaults()->stringForKey(HVUserAgentSystemUserAgentKey);
}

void _doCreateSystemUserAgentString()
{
    HVCAssertMainThread();
    if (!NSThread::isMainThread())
        return;
    Ref<HVTracer> tracer = HVTraceBegin("_doCreateSystemUserAgentString");
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    Ref<NSString> key = systemVersionKey();
    Ref<NSString> storedKey = defaults->stringForKey(HVUserAgentSystemVersionKey);
    if (storedKey && storedKey->isEqualToString(key.get())) {
        HVTraceEnd(std::move(tracer));
        return;
    }
    // The web view reports its own agent only without this value.
    Ref<NSObject> setAside = defaults->objectForKey(HVUserAgentWebViewDefaultsKey);
    if (setAside)
        defaults->removeObjectForKey(HVUserAgentWebViewDefaultsKey);
    Ref<NSString> userAgent = make<UIWebView>(CGRectZero)->stringByEvaluatingJavaScriptFromString(NSSTR("navigator.userAgent"));
    HVAssert(userAgent && userAgent->length());
    if (setAside)
        defaults->setObject(setAside.get(), HVUserAgentWebViewDefaultsKey);
    defaults->setObject(key.get(), HVUserAgentSystemVersionKey);
    defaults->setObject(userAgent.get(), HVUserAgentSystemUserAgentKey);
    HVTraceEnd(std::move(tracer));
}

void HVRegisterWebViewUserAgent(NSString* userAgent)
{
    if (!userAgent)
        return;
    NSUserDefaults::standardUserDefaults()->registerDefaults(NSDictionary::dictionaryWithObject(userAgent, HVUserAgentWebViewDefaultsKey));
}
