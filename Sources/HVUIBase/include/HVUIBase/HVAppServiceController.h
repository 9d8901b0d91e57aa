// HVAppServiceController.h: starts a session's application services after
// their dependencies (all of them, or the early level first), signals the
// session's first idle moment to those that ask for it, and stops them in
// reverse order. Services in a dependency cycle or depending on an id no
// service has are never started. Main thread, except state().
#pragma once

#include <HVFoundation/HVInvalidating.h>
#include <HVUIBase/HVAppService.h>

#include <ObjC/Id.h>

#include <atomic>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

enum HVAppServiceControllerState : NSInteger {
    HVAppServiceControllerStateStopped = 0,
    HVAppServiceControllerStateStarted = 1,
};

class HVAppServiceController : public NSObject, public HVInvalidating {
    OBJC_CLASS(HVAppServiceController, NSObject, HVInvalidating)
public:
    explicit HVAppServiceController(const std::vector<Id<HVAppService>>& services);
    ~HVAppServiceController() override;

    void startServices() { startServicesForLevel(1); }
    void startServicesForLevel(NSUInteger level);
    void signalAppServicesToHandleInitialSessionIdle();
    void stopServices();
    // Map the services anew; nothing is started or stopped.
    void addServices(const std::vector<Id<HVAppService>>& services);
    void removeServices(const std::vector<Id<HVAppService>>& services);

    HVAppServiceControllerState state() const { return m_state.load(std::memory_order_seq_cst); }
    void invalidate() override;
    bool isValid() const override { return m_services.has_value(); }

    // The ids in dependency order.
    const std::vector<std::string>& sortedServiceIDs() const { return m_sortedServiceIDs; }

private:
    void mapServices(const std::vector<Id<HVAppService>>& services);
    std::vector<Id<HVAppService>> currentServices() const;
    Ref<NSDictionary> dependencyDictionary(NSSet* ids) const;
    void addWithDependencies(const std::string& id, const std::vector<std::string>& candidates, std::vector<std::string>& order) const;
    static std::set<std::string> dependencyIDs(const Id<HVAppService>& service);

    std::optional<std::map<std::string, Id<HVAppService>>> m_services;
    std::vector<std::string> m_sortedServiceIDs;
    std::set<std::string> m_startedServices;
    std::set<std::string> m_notifyWhenIdle;
    std::atomic<HVAppServiceControllerState> m_state { HVAppServiceControllerStateStopped };
};
