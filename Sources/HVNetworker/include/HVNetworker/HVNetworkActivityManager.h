// HVNetworkActivityManager.h: the process-wide owner of the activity
// aggregator whose state the application's network activity indicator
// shows. Anonymous loaders share one key (the application); others bring
// their own. The state changes on the main queue, 0.2 seconds after the
// last loader ended, so that back-to-back transfers do not flicker.
#pragma once

#include <HVNetworker/HVActivityAggregator.h>

#include <HVBase/HVAccessorDeclaring.h>
#include <HVBase/HVTestable.h>

class UIApplication;

class HVNetworkActivityManager : public NSObject, public HVAccessorDeclaring, public HVTestable {
    OBJC_CLASS(HVNetworkActivityManager, NSObject, HVAccessorDeclaring, HVTestable)
public:
    // initWithApplication:
    explicit HVNetworkActivityManager(UIApplication* application);
    ~HVNetworkActivityManager() override;

    static HVNetworkActivityManager* sharedManager();
    // The selector of sharedManager (class methods "singletonAccessor" and
    // "sharedManager").
    static SEL singletonAccessor();
    static Ref<HVNetworkActivityManager> sharedManagerObject() { return sharedManager(); }

    void beginLoading() { m_aggregator->beginActivity(m_applicationKey.get()); }
    void endLoading() { m_aggregator->endActivity(m_applicationKey.get()); }
    void beginLoadingWithKey(NSObject* key) { m_aggregator->beginActivity(key); }
    void endLoadingWithKey(NSObject* key) { m_aggregator->endActivity(key); }
    // Observable as "loading".
    bool isLoading() const { return m_aggregator->isActive(); }

    HVActivityAggregator* aggregator() const { return m_aggregator.get(); }

    void observeValueForKeyPath(NSString* keyPath, NSObject* object, NSDictionary* change, void* context) override;

private:
    const Ref<UIApplication> m_application;
    // The application, or a stand-in object when there is none.
    const Ref<NSObject> m_applicationKey;
    const Ref<HVActivityAggregator> m_aggregator;
};
