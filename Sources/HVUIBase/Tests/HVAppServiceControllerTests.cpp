#include <HVUIBase/HVAppServiceController.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSSet.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// A service that logs its calls with the dependencies it was handed.
class LoggingService : public NSObject, public HVAppService {
    OBJC_CLASS(LoggingService, NSObject, HVAppService)
public:
    LoggingService(Log* log, const char* id, std::vector<const char*> dependencies)
        : m_log(log)
        , m_id(id)
        , m_dependencies(std::move(dependencies))
    {
    }
    Ref<NSString> appServiceID() const override { return ns(m_id); }
    Ref<NSSet> appServiceDependencyIDs() const override
    {
        Ref<NSMutableSet> ids = make<NSMutableSet>();
        for (const char* id : m_dependencies)
            ids->addObject(ns(id).get());
        return ids;
    }
    void startAppServiceWithDependencies(NSDictionary* dependencies) override { m_log->push_back("start " + m_id + describe(dependencies)); }
    void stopAppServiceWithDependencies(NSDictionary* dependencies) override { m_log->push_back("stop " + m_id); }

protected:
    static std::string describe(NSDictionary* dependencies)
    {
        if (!dependencies)
            return "";
        std::string text;
        for (NSObject* key : *dependencies)
            text += " " + str(key) + "=" + str(cast<LoggingService>(dependencies->objectForKey(key))->appServiceID().get());
        return text;
    }
    Log* m_log;
    std::string m_id;
    std::vector<const char*> m_dependencies;
};

class EarlyService : public LoggingService {
    OBJC_CLASS(EarlyService, LoggingService)
public:
    using LoggingService::LoggingService;
    NSUInteger serviceStartupLevel() const override { return 0; }
};

class IdleService : public LoggingService {
    OBJC_CLASS(IdleService, LoggingService)
public:
    using LoggingService::LoggingService;
    void signalAppServiceToHandleInitialSessionIdle() override { m_log->push_back("idle " + m_id); }
};

template<class T = LoggingService>
Id<HVAppService> service(Log& log, const char* id, std::vector<const char*> dependencies = {})
{
    return Id<HVAppService>(make<T>(&log, id, std::move(dependencies)));
}

using HVAppServiceControllerTest = SoftAssertCapture;

}

OBJC_REGISTER_CLASS(LoggingService)
OBJC_REGISTER_CLASS(EarlyService)
OBJC_REGISTER_CLASS(IdleService)

TEST_F(HVAppServiceControllerTest, ServicesStartAfterTheirDependenciesAndStopBeforeThem)
{
    Log log;
    auto controller = make<HVAppServiceController>(std::vector { service(log, "C", { "B" }), service(log, "A"), service(log, "B", { "A" }) });
    controller->startServices();
    EXPECT_EQ(controller->state(), HVAppServiceControllerStateStarted);
    controller->stopServices();
    EXPECT_EQ(log, (Log { "start A", "start B A=A", "start C B=B", "stop C", "stop B", "stop A" }));
    EXPECT_EQ(controller->state(), HVAppServiceControllerStateStopped);
    controller->invalidate();
    EXPECT_FALSE(controller->isValid());
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(HVAppServiceControllerTest, TheEarlyLevelStartsFirstAndNothingStartsTwice)
{
    Log log;
    auto controller = make<HVAppServiceController>(std::vector { service<EarlyService>(log, "A"), service(log, "B", { "A" }), service<EarlyService>(log, "C", { "D" }),
        service(log, "D") });
    controller->startServicesForLevel(0);
    // Independent services start in any order; C brings its dependency.
    ASSERT_EQ(log.size(), 3u);
    auto position = [&](const char* entry) { return std::find(log.begin(), log.end(), entry) - log.begin(); };
    EXPECT_LT(position("start A"), 3);
    EXPECT_LT(position("start D"), position("start C D=D"));
    log.clear();
    controller->startServicesForLevel(1);
    EXPECT_EQ(log, (Log { "start B A=A" }));
    controller->stopServices();
}

TEST_F(HVAppServiceControllerTest, CyclesAndMissingDependenciesNeverStart)
{
    Log log;
    auto controller = make<HVAppServiceController>(std::vector { service(log, "A"), service(log, "X", { "Y" }), service(log, "Y", { "X" }),
        service(log, "M", { "missing" }), service(log, "N", { "M" }) });
    EXPECT_EQ(takeAssertionReasons(), (std::vector<std::string> { "(sortedServiceIDs.count == services.count)" }));
    controller->startServices();
    controller->stopServices();
    EXPECT_EQ(log, (Log { "start A", "stop A" }));
}

TEST_F(HVAppServiceControllerTest, TheIdleSignalReachesEachStartedServiceOnce)
{
    Log log;
    auto controller = make<HVAppServiceController>(std::vector { service<IdleService>(log, "A"), service(log, "B") });
    controller->startServices();
    controller->signalAppServicesToHandleInitialSessionIdle();
    controller->signalAppServicesToHandleInitialSessionIdle();
    controller->stopServices();
    controller->startServices();
    controller->signalAppServicesToHandleInitialSessionIdle();
    controller->stopServices();
    EXPECT_EQ(std::count(log.begin(), log.end(), "idle A"), 2);
    controller->signalAppServicesToHandleInitialSessionIdle();
    EXPECT_EQ(takeAssertionReasons(), (std::vector<std::string> { "App service not started" }));
}

TEST_F(HVAppServiceControllerTest, ServicesAddedOrRemovedWhileStarted)
{
    Log log;
    Id<HVAppService> a = service(log, "A");
    auto controller = make<HVAppServiceController>(std::vector { a });
    controller->startServices();
    controller->addServices({ service(log, "B", { "A" }) });
    controller->startServices();
    EXPECT_EQ(log, (Log { "start A", "start B A=A" }));

    log.clear();
    controller->removeServices({ a });
    controller->stopServices();
    EXPECT_EQ(log, (Log {})) << "B depends on a service the controller no longer has";
    EXPECT_EQ(takeAssertionReasons(), (std::vector<std::string> { "(independentServices.count > 0)", "(sortedServiceIDs.count == services.count)",
                                          "Not all services were stopped: {(\n    A,\n    B\n)}" }));
    EXPECT_EQ(controller->state(), HVAppServiceControllerStateStarted);
    // Left started on purpose: released without stopping, it reports.
    controller = nullptr;
    EXPECT_EQ(takeAssertionReasons(), (std::vector<std::string> { "the state of the controller should be stopped" }));
}
