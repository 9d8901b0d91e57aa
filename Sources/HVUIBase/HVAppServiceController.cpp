#include <HVUIBase/HVAppServiceController.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVTrace.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSSet.h>

#include <algorithm>

OBJC_REGISTER_CLASS(HVAppServiceController)

HVAppServiceController::HVAppServiceController(const std::vector<Id<HVAppService>>& services)
{
    mapServices(services);
}

HVAppServiceController::~HVAppServiceController()
{
    HVAssert(state() == HVAppServiceControllerStateStopped, "the state of the controller should be stopped");
}

std::set<std::string> HVAppServiceController::dependencyIDs(const Id<HVAppService>& service)
{
    std::set<std::string> ids;
    if (Ref<NSSet> dependencies = service->appServiceDependencyIDs()) {
        for (NSObject* id : *dependencies)
            ids.insert(cast<NSString>(id)->utf8());
    }
    return ids;
}

void HVAppServiceController::mapServices(const std::vector<Id<HVAppService>>& services)
{
    std::map<std::string, Id<HVAppService>> map;
    std::map<std::string, std::set<std::string>> dependents;
    for (const Id<HVAppService>& service : services) {
        std::string id = service->appServiceID()->utf8();
        map[id] = service;
        for (const std::string& dependency : dependencyIDs(service))
            dependents[dependency].insert(id);
    }
    m_services = map;
    m_sortedServiceIDs.clear();
    if (map.empty())
        return;

    // Kahn's sort: a service is ready once all it depends on is sorted.
    std::map<std::string, std::set<std::string>> remaining;
    std::vector<std::string> ready;
    for (const auto& [id, service] : map) {
        std::set<std::string> dependencies = dependencyIDs(service);
        if (dependencies.empty())
            ready.push_back(id);
        else
            remaining[id] = std::move(dependencies);
    }
    HVAssertWithConditionText(!ready.empty(), "(independentServices.count > 0)");
    while (!ready.empty()) {
        std::string id = ready.back();
        ready.pop_back();
        m_sortedServiceIDs.push_back(id);
        for (const std::string& dependent : dependents[id]) {
            auto entry = remaining.find(dependent);
            if (entry == remaining.end())
                continue;
            HVAssertWithConditionText(entry->second.contains(id), "([dependentIDs containsObject:independentService.appServiceID])");
            entry->second.erase(id);
            if (entry->second.empty()) {
                remaining.erase(entry);
                ready.push_back(dependent);
            }
        }
    }
    HVAssertWithConditionText(m_sortedServiceIDs.size() == map.size(), "(sortedServiceIDs.count == services.count)");
}

std::vector<Id<HVAppService>> HVAppServiceController::currentServices() const
{
    std::vector<Id<HVAppService>> services;
    if (m_services) {
        for (const auto& [id, service] : *m_services)
            services.push_back(service);
    }
    return services;
}

void HVAppServiceController::addServices(const std::vector<Id<HVAppService>>& services)
{
    HVAssertMainThread();
    std::vector<Id<HVAppService>> all = currentServices();
    all.insert(all.end(), services.begin(), services.end());
    mapServices(all);
}

void HVAppServiceController::removeServices(const std::vector<Id<HVAppService>>& services)
{
    HVAssertMainThread();
    std::vector<Id<HVAppService>> all = currentServices();
    std::erase_if(all, [&](const Id<HVAppService>& service) { return std::find(services.begin(), services.end(), service) != services.end(); });
    mapServices(all);
}

Ref<NSDictionary> HVAppServiceController::dependencyDictionary(NSSet* ids) const
{
    if (!ids || !ids->count())
        return nullptr;
    Ref<NSMutableDictionary> dependencies = make<NSMutableDictionary>();
    for (NSObject* id : *ids) {
        std::string key = cast<NSString>(id)->utf8();
        if (!m_services || !m_services->contains(key)) {
            HVFailAssert("should have found the services by their IDs");
            dependencies->setObject(NSNull::null(), id);
            continue;
        }
        dependencies->setObject(m_services->at(key).object(), id);
    }
    return dependencies;
}

void HVAppServiceController::addWithDependencies(const std::string& id, const std::vector<std::string>& candidates, std::vector<std::string>& order) const
{
    const Id<HVAppService>& service = m_services->at(id);
    std::set<std::string> dependencies = dependencyIDs(service);
    if (!dependencies.empty()) {
        std::vector<std::string> earlier;
        for (const std::string& candidate : candidates) {
            if (dependencies.contains(candidate) && std::find(order.begin(), order.end(), candidate) == order.end())
                addWithDependencies(candidate, earlier, order);
            earlier.push_back(candidate);
        }
    }
    if (std::find(order.begin(), order.end(), id) == order.end())
        order.push_back(id);
}

void HVAppServiceController::startServicesForLevel(NSUInteger level)
{
    HVAssertMainThread();
    std::set<std::string> selected;
    if (m_services) {
        for (const auto& [id, service] : *m_services) {
            bool declaresLevel = service.object()->respondsToSelector(SELECTOR(serviceStartupLevel));
            if (declaresLevel ? (service->serviceStartupLevel() <= level || level != 0) : level != 0)
                selected.insert(id);
        }
    }
    if (!selected.empty()) {
        std::vector<std::string> order;
        std::vector<std::string> candidates;
        for (const std::string& id : m_sortedServiceIDs) {
            if (selected.contains(id))
                addWithDependencies(id, candidates, order);
            candidates.push_back(id);
        }
        HVAssert(isValid(), "app service controller is invalid");
        for (const std::string& id : order) {
            if (m_startedServices.contains(id))
                continue;
            Id<HVAppService> service = m_services->at(id);
            Ref<NSDictionary> dependencies = dependencyDictionary(service->appServiceDependencyIDs().get());
            service->startAppServiceWithDependencies(dependencies.get());
            m_startedServices.insert(id);
            if (service.object()->respondsToSelector(SELECTOR(signalAppServiceToHandleInitialSessionIdle)))
                m_notifyWhenIdle.insert(id);
        }
    }
    m_state = HVAppServiceControllerStateStarted;
}

void HVAppServiceController::signalAppServicesToHandleInitialSessionIdle()
{
    HVAssertMainThread();
    HVAssert(state() == HVAppServiceControllerStateStarted, "App service not started");
    std::set<std::string> waiting = std::move(m_notifyWhenIdle);
    m_notifyWhenIdle.clear();
    for (const std::string& id : waiting) {
        if (m_services && m_services->contains(id))
            m_services->at(id)->signalAppServiceToHandleInitialSessionIdle();
    }
}

void HVAppServiceController::stopServices()
{
    HVAssertMainThread();
    HVAssert(state() == HVAppServiceControllerStateStarted, "before stopping, the state of the controller should be started");
    for (auto id = m_sortedServiceIDs.rbegin(); id != m_sortedServiceIDs.rend(); ++id) {
        Ref<NSString> name = NSString::stringWithUTF8String(*id);
        Ref<HVTracer> tracer = HVTraceBegin("Stopping app service: %@", name.get());
        if (m_startedServices.contains(*id)) {
            Id<HVAppService> service = m_services->at(*id);
            Ref<NSDictionary> dependencies = dependencyDictionary(service->appServiceDependencyIDs().get());
            service->stopAppServiceWithDependencies(dependencies.get());
            m_startedServices.erase(*id);
            m_notifyWhenIdle.erase(*id);
        }
        HVTraceEnd(std::move(tracer));
    }
    if (m_startedServices.empty()) {
        m_state = HVAppServiceControllerStateStopped;
        return;
    }
    Ref<NSMutableSet> left = make<NSMutableSet>();
    for (const std::string& id : m_startedServices)
        left->addObject(NSString::stringWithUTF8String(id).get());
    HVFailAssert("Not all services were stopped: %@", left.get());
}

void HVAppServiceController::invalidate()
{
    HVAssertMainThread();
    HVAssert(state() == HVAppServiceControllerStateStopped, "before starting, the state of the controller should be stopped");
    HVAssert(isValid(), "should have initialized a _service object");
    m_startedServices.clear();
    m_notifyWhenIdle.clear();
    m_services.reset();
}
