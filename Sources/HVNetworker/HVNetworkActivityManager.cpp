// HVNetworkActivityManager.cpp
#include <HVNetworker/HVNetworkActivityManager.h>

#include <ObjC/Reflection.h>
#include <UIKit/UIApplication.h>

OBJC_REGISTER_CLASS(HVNetworkActivityManager,
    .classMethods = {
        objc_class_method<&HVNetworkActivityManager::singletonAccessor, "singletonAccessor">(),
        objc_class_method<&HVNetworkActivityManager::sharedManagerObject, "sharedManager">(),
    })

namespace {

// The observation context: the string object's address.
NSString* const kHVAggregatorActive = NSString::constantString("kHVAggregatorActive");

} // namespace

HVNetworkActivityManager::HVNetworkActivityManager(UIApplication* application)
    : m_application(application)
    , m_applicationKey(application ? Ref<NSObject>(application) : make<NSObject>())
    , m_aggregator(make<HVActivityAggregator>())
{
    m_aggregator->setQueue(dispatch_get_main_queue().get());
    m_aggregator->setEndHysteresis(static_cast<double>(0.2f));
    m_aggregator->addObserver(this, NSSTR("active"), 0, kHVAggregatorActive);
}

HVNetworkActivityManager::~HVNetworkActivityManager()
{
    m_aggregator->removeObserver(this, NSSTR("active"), kHVAggregatorActive);
}

HVNetworkActivityManager* HVNetworkActivityManager::sharedManager()
{
    static HVNetworkActivityManager* const shared = make<HVNetworkActivityManager>(UIApplication::sharedApplication()).leakRef();
    return shared;
}

SEL HVNetworkActivityManager::singletonAccessor()
{
    return SELECTOR(sharedManager);
}

void HVNetworkActivityManager::observeValueForKeyPath(NSString* keyPath, NSObject* object, NSDictionary* change, void* context)
{
    if (context != kHVAggregatorActive) {
        NSObject::observeValueForKeyPath(keyPath, object, change, context);
        return;
    }
    // "loading" follows the aggregator's "active".
    willChangeValueForKey(NSSTR("loading"));
    didChangeValueForKey(NSSTR("loading"));
    if (m_application)
        m_application->setNetworkActivityIndicatorVisible(m_aggregator->isActive());
}
