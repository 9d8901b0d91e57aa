#include <HVAnalyticsLocalStorage/HVAnalyticsLocalStorageSetter.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVURL.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSJSONSerialization.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSPathUtilities.h>
#include <Foundation/NSThread.h>
#include <Foundation/NSURL.h>
#include <dispatch/queue.h>

OBJC_REGISTER_CLASS(HVAnalyticsLocalStorageSetter)

namespace {

NSString* const kSetLocalStorageScript = NSString::constantString("__HVAnalyticsSetLocalStorage();");

// The template with its first "%@" replaced; the filling is not read as a
// format.
Ref<NSString> filling(NSString* templateText, NSString* value)
{
    NSRange placeholder = templateText->rangeOfString(NSSTR("%@"));
    if (placeholder.location == NSNotFound)
        return templateText->copy();
    return templateText->stringByReplacingCharactersInRange(placeholder, value);
}

} // namespace

Ref<NSString> HVAnalyticsLocalStorageSetterResource(NSString* type)
{
    Ref<NSString> path = NSBundle::mainBundle()->pathForResource(NSSTR("HVAnalytics.bundle/localStorageSetter"), type);
    Ref<NSData> data = path ? NSData::dataWithContentsOfFile(path.get()) : nullptr;
    Ref<NSString> text = data ? NSString::stringWithData(data.get(), NSASCIIStringEncoding) : nullptr;
    return text ? text : NSString::string();
}

HVAnalyticsLocalStorageSetter::HVAnalyticsLocalStorageSetter()
    : HVAnalyticsLocalStorageSetter(make<HVAnalyticsJavaScriptEvaluator>())
{
}

HVAnalyticsLocalStorageSetter::HVAnalyticsLocalStorageSetter(Ref<HVAnalyticsJavaScriptEvaluator> javaScriptEvaluator)
    : m_javaScriptEvaluator(std::move(javaScriptEvaluator))
{
}

HVAnalyticsLocalStorageSetter::~HVAnalyticsLocalStorageSetter()
{
    if (m_javaScriptEvaluator && m_javaScriptEvaluator->delegate().object() == this)
        m_javaScriptEvaluator->setDelegate(nullptr);
}

void HVAnalyticsLocalStorageSetter::startWithDeviceID(NSString* deviceID, std::function<void()> completionBlock)
{
    HVAssert(deviceID, "A device ID must be provided.");
    HVAssert(completionBlock, "A completion block must be provided.");
    {
        Locker locker { m_lock };
        HVAssert(!m_startCompletionBlock, "Already started. Call -stop before calling this method again.");
        m_startCompletionBlock = completionBlock;
    }
    Ref<HVAnalyticsLocalStorageSetter> protectedThis(this);
    Ref<NSString> deviceIDCopy = deviceID ? deviceID->copy() : NSString::string();
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [protectedThis, deviceIDCopy, completionBlock] {
        if (protectedThis->localStorageExistsOnDisk()) {
            if (completionBlock)
                dispatch_async(dispatch_get_main_queue(), completionBlock);
            return;
        }
        Ref<NSDictionary> values = NSDictionary::dictionaryWithObject(deviceIDCopy.get(), NSSTR("device_id"));
        Ref<NSData> json = NSJSONSerialization::dataWithJSONObject(values.get(), NSJSONWritingOptions(0), nullptr);
        Ref<NSString> jsonText = json ? NSString::stringWithData(json.get(), NSUTF8StringEncoding) : NSString::string();
        Ref<NSString> script = filling(HVAnalyticsLocalStorageSetterResource(NSSTR("js")).get(), jsonText.get());
        Ref<NSString> page = filling(HVAnalyticsLocalStorageSetterResource(NSSTR("html")).get(), script.get());
        dispatch_async(dispatch_get_main_queue(), [protectedThis, deviceIDCopy, page] {
            protectedThis->_injectDeviceID(deviceIDCopy.get(), page.get(), HVMobileWebBaseURL().get(), kSetLocalStorageScript);
        });
    });
}

void HVAnalyticsLocalStorageSetter::_injectDeviceID(NSString* deviceID, NSString* html, NSURL* baseURL, NSString* javaScript)
{
    HVAssertMainThread();
    m_javaScriptEvaluator->setDelegate(Id<HVAnalyticsJavaScriptEvaluatorDelegate>(this));
    m_javaScriptEvaluator->loadHTMLString(html, baseURL, javaScript);
    m_startedJavaScriptEvaluator = true;
}

void HVAnalyticsLocalStorageSetter::javaScriptEvaluatorDidSucceedWithResponse(HVAnalyticsJavaScriptEvaluator*, NSString*)
{
    _onJavaScriptEvaluationComplete();
}

void HVAnalyticsLocalStorageSetter::javaScriptEvaluatorDidFailWithError(HVAnalyticsJavaScriptEvaluator*, NSError*)
{
    _onJavaScriptEvaluationComplete();
}

void HVAnalyticsLocalStorageSetter::_onJavaScriptEvaluationComplete()
{
    std::function<void()> completionBlock;
    {
        Locker locker { m_lock };
        completionBlock = m_startCompletionBlock;
    }
    if (completionBlock)
        dispatch_async(dispatch_get_main_queue(), completionBlock);
}

void HVAnalyticsLocalStorageSetter::stop()
{
    HVAssertMainThread();
    bool started;
    {
        Locker locker { m_lock };
        started = static_cast<bool>(m_startCompletionBlock);
    }
    HVAssert(started, "Call -startWithDeviceID:completionBlock: before calling this method.");
    if (m_startedJavaScriptEvaluator) {
        m_javaScriptEvaluator->setDelegate(nullptr);
        m_javaScriptEvaluator->stop();
        m_startedJavaScriptEvaluator = false;
    }
    Locker locker { m_lock };
    m_startCompletionBlock = nullptr;
}

// The engine names a page's local-storage file after its origin: scheme,
// host and port, 0 for the scheme's default port.
Ref<NSString> HVAnalyticsLocalStorageSetter::_localStorageFilePath() const
{
    Ref<NSURL> baseURL = HVMobileWebBaseURL();
    Ref<NSArray> caches = NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true);
    if (!baseURL || !caches || !caches->count())
        return nullptr;
    Ref<NSNumber> port = baseURL->port();
    Ref<NSString> name = NSString::stringWithFormat("%@_%@_%d.localstorage", baseURL->scheme().get(), baseURL->host().get(),
        port ? port->intValue() : 0);
    return cast<NSString>(caches->objectAtIndex(0))->stringByAppendingPathComponent(name.get());
}

bool HVAnalyticsLocalStorageSetter::localStorageExistsOnDisk() const
{
    Ref<NSString> path = _localStorageFilePath();
    bool isDirectory = false;
    return path && NSFileManager::defaultManager()->fileExistsAtPath(path.get(), &isDirectory) && !isDirectory;
}
