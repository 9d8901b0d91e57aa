#include <HVBase/HVTelephonyCache.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVKeychainServices.h>
#include <HVBase/HVTrace.h>

#include <CoreTelephony/CTCarrier.h>
#include <CoreTelephony/CTTelephonyNetworkInfo.h>

#include <cfloat>
#include <string>

OBJC_REGISTER_CLASS(HVTelephonyCache)
OBJC_REGISTER_CLASS(HVRadioTechnologyFetcher)

NSString* const kRadioTechnologyChangedNotification = NSString::constantString("kRadioTechnologyChangedNotification");

HVTelephonyCache::HVTelephonyCache()
    : HVTelephonyCache([] { return make<CTTelephonyNetworkInfo>(); }, NSNotificationCenter::defaultCenter())
{
}

HVTelephonyCache::HVTelephonyCache(CreateTelephonyNetworkInfoBlock createBlock, NSNotificationCenter* notificationCenter)
    : m_createTelephonyNetworkInfoBlock(std::move(createBlock))
    , m_notificationCenter(notificationCenter)
    , m_radioTechnology(NSSTR(""))
{
    Ref<HVTracer> trace = HVTraceBegin("-[HVTelephonyCache initWithCreateTelephonyNetworkInfoBlock:andNotificationCenter:]");
    std::string label = (HVReverseDomainPrefix ? HVReverseDomainPrefix->utf8() : std::string()) + ".hvtelephonycache";
    m_telephonySerialQueue = dispatch_queue_create(label.c_str(), nullptr);
    dispatch_suspend(m_telephonySerialQueue.get());
    HVTraceEnd(std::move(trace));
}

HVTelephonyCache::~HVTelephonyCache()
{
    HVAssertWithConditionText(m_coreTelephonyThread && m_coreTelephonyThread->isCancelled(), "([_coreTelephonyThread isCancelled])", "Call -stop before deallocating this object.");
    HVAssertWithConditionText(!m_radioTechnologyObserver, "!(_radioTechnologyObserver)", "_radioTechnologyObserver should be nil before dispatch_release _telephonySerialQueue.");
    // A queue never opened still holds the readers' blocks; let them go.
    if (!m_coreTelephonyThread)
        dispatch_resume(m_telephonySerialQueue.get());
}

void HVTelephonyCache::start()
{
    HVAssertWithConditionText(!m_coreTelephonyThread, "!(_coreTelephonyThread)", "Cannot call -start on the same object twice.");
    if (m_coreTelephonyThread)
        return;
    Ref<HVTracer> trace = HVTraceBegin("-[HVTelephonyCache start]");
    CFRunLoopSourceContext context {};
    m_threadStopSignal = CFRunLoopSourceCreate(nullptr, 0, &context);
    // The thread keeps the cache until it ends, as a thread keeps its target.
    m_coreTelephonyThread = make<NSThread>([self = Ref(this)] { self->telephonyCacheThreadMain(); });
    m_coreTelephonyThread->setName(NSSTR("hvtelephonycache"));
    m_coreTelephonyThread->start();
    HVTraceEnd(std::move(trace));
}

void HVTelephonyCache::telephonyCacheThreadMain()
{
    HVThreadTraceBegin();
    HVThreadTraceSetReportingThreshold(100000000);
    CFRunLoopAddSource(CFRunLoopGetCurrent(), m_threadStopSignal.get(), kCFRunLoopCommonModes);

    Ref<HVTracer> trace = HVTraceBegin("-[CTTelephonyNetworkInfo init]");
    Ref<CTTelephonyNetworkInfo> telephony = m_createTelephonyNetworkInfoBlock ? m_createTelephonyNetworkInfoBlock() : nullptr;
    HVTraceEnd(std::move(trace));
    trace = HVTraceBegin("-[CTTelephonyNetworkInfo subscriberCellularProvider]");
    Ref<CTCarrier> provider = telephony ? telephony->subscriberCellularProvider() : nullptr;
    HVTraceEnd(std::move(trace));
    Ref<NSString> radioTechnology = NSSTR("");
    trace = HVTraceBegin("-[CTTelephonyNetworkInfo currentRadioTechnology]");
    if (telephony && telephony->respondsToSelector(SELECTOR(currentRadioAccessTechnology))) {
        radioTechnology = telephony->currentRadioAccessTechnology();
        m_supportIOS7 = true;
    }
    HVTraceEnd(std::move(trace));

    updateHVCarrier(provider.get());
    setRadioTechnology(radioTechnology.get());

    Ref<HVTelephonyCache> self(this);
    if (telephony) {
        telephony->setSubscriberCellularProviderDidUpdateNotifier([self](CTCarrier* carrier) {
            Ref<CTCarrier> record(carrier);
            dispatch_async(self->m_telephonySerialQueue.get(), [self, record] { self->updateHVCarrier(record.get()); });
        });
    }
    if (m_supportIOS7) {
        Ref<NSObject> token = m_notificationCenter->addObserverForName(CTRadioAccessTechnologyDidChangeNotification, nullptr, nullptr,
            [self, telephony](NSNotification*) {
                dispatch_async(self->m_telephonySerialQueue.get(), [self, telephony] {
                    Ref<NSString> current = telephony->currentRadioAccessTechnology();
                    self->setRadioTechnology(current.get());
                    self->m_notificationCenter->postNotificationName(kRadioTechnologyChangedNotification, nullptr);
                });
            });
        Locker locker { m_propertiesLock };
        m_radioTechnologyObserver = token.get();
    }
    dispatch_resume(m_telephonySerialQueue.get());
    HVThreadTraceEndForReuse(NSSTR("HVTelephonyCache thread initialization"));

    NSThread* thread = NSThread::currentThread();
    while (!thread->isCancelled()) {
        HVThreadTraceBegin();
        HVThreadTraceSetReportingThreshold(100000000);
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, DBL_MAX, true);
        HVThreadTraceEndForReuse(NSSTR("HVTelephonyCache runloop"));
    }
    if (telephony)
        telephony->setSubscriberCellularProviderDidUpdateNotifier(nullptr);
    HVThreadTraceEnd(NSSTR("Carrier thread stopped"));
}

void HVTelephonyCache::stop()
{
    HVAssertWithConditionText(m_coreTelephonyThread, "(_coreTelephonyThread)", "Call -start before calling this method.");
    if (!m_coreTelephonyThread)
        return;
    NSObject* observer;
    {
        Locker locker { m_propertiesLock };
        observer = std::exchange(m_radioTechnologyObserver, nullptr);
    }
    if (observer)
        m_notificationCenter->removeObserver(observer);
    m_coreTelephonyThread->cancel();
    CFRunLoopSourceSignal(m_threadStopSignal.get());
    // A signalled source is served only once the loop wakes.
    if (CFRunLoop* runLoop = m_coreTelephonyThread->runLoop())
        CFRunLoopWakeUp(runLoop);
}

Ref<HVCarrier> HVTelephonyCache::cachedCarrier_DEPRECATED()
{
    HVAssertWithConditionText(m_coreTelephonyThread, "(_coreTelephonyThread)", "Call -start before calling this method.");
    Ref<HVTracer> trace = HVTraceBegin("-[HVTelephonyCache cachedCarrier_DEPRECATED]");
    Ref<HVCarrier> result;
    dispatch_sync(m_telephonySerialQueue.get(), [&] { result = carrier(); });
    HVTraceEnd(std::move(trace));
    return result;
}

Ref<NSString> HVTelephonyCache::cachedRadioTechnology()
{
    HVAssertWithConditionText(m_coreTelephonyThread, "(_coreTelephonyThread)", "Call -start before calling this method.");
    Ref<HVTracer> trace = HVTraceBegin("-[HVTelephonyCache cachedRadioTechnology]");
    Ref<NSString> result;
    dispatch_sync(m_telephonySerialQueue.get(), [&] { result = radioTechnology(); });
    HVTraceEnd(std::move(trace));
    return result;
}

void HVTelephonyCache::getCachedCarrier(std::function<void(HVCarrier*)> block, dispatch_queue_s* queue)
{
    HVAssertWithConditionText(m_coreTelephonyThread, "(_coreTelephonyThread)", "Call -start before calling this method.");
    Ref<HVTelephonyCache> self(this);
    dispatch_queue_t target(queue);
    dispatch_async(m_telephonySerialQueue.get(), [self, block = std::move(block), target] {
        Ref<HVCarrier> current = self->carrier();
        dispatch_async(target.get(), [block, current] {
            if (block)
                block(current.get());
        });
    });
}

Ref<HVCarrier> HVTelephonyCache::carrier() const
{
    Locker locker { m_propertiesLock };
    return m_carrier;
}

Ref<NSString> HVTelephonyCache::radioTechnology() const
{
    Locker locker { m_propertiesLock };
    return m_radioTechnology;
}

NSObject* HVTelephonyCache::radioTechnologyObserver() const
{
    Locker locker { m_propertiesLock };
    return m_radioTechnologyObserver;
}

void HVTelephonyCache::setCarrier(Ref<HVCarrier> carrier)
{
    Locker locker { m_propertiesLock };
    m_carrier = std::move(carrier);
}

void HVTelephonyCache::setRadioTechnology(NSString* radioTechnology)
{
    Ref<NSString> copy = radioTechnology ? radioTechnology->copy() : nullptr;
    Locker locker { m_propertiesLock };
    m_radioTechnology = std::move(copy);
}

void HVTelephonyCache::updateHVCarrier(CTCarrier* carrier)
{
    setCarrier(carrier ? make<HVCarrier>(carrier) : nullptr);
}

HVTelephonyCache* HVSharedTelephonyCache()
{
    static HVTelephonyCache* const cache = [] {
        Ref<HVTelephonyCache> made = make<HVTelephonyCache>();
        made->start();
        return made.leakRef();
    }();
    return cache;
}

Ref<NSString> HVRadioTechnologyFetcher::radioTechnology() const
{
    HVAssertNotMainThread();
    return m_radioTechnologyCache->cachedRadioTechnology();
}
