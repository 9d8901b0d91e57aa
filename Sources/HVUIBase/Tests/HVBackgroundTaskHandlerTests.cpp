#include <HVUIBase/HVBackgroundTaskHandler.h>
#include <HVUIBase/HVBackgroundURLSessionManager.h>

#include <HVBase/HVPerforming.h>
#include <HVBase/HVQueuePerformer.h>
#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Testing/RunLoopPump.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

#include <deque>
#include <limits>
#include <string>
#include <vector>

namespace {

// Runs its blocks only when the test says so.
class SteppedPerformer : public NSObject, public HVPerforming {
    OBJC_CLASS(SteppedPerformer, NSObject, HVPerforming)
public:
    void performBlock(std::function<void()> block) override { blocks.push_back(std::move(block)); }
    void performBlockAndWait(std::function<void()> block) override { block(); }
    bool isCurrentPerformer() const override { return true; }
    void runAll()
    {
        while (!blocks.empty()) {
            auto block = std::move(blocks.front());
            blocks.pop_front();
            block();
        }
    }
    std::deque<std::function<void()>> blocks;
};

class HVBackgroundTaskHandlerTest : public SoftAssertCapture {
protected:
    void SetUp() override
    {
        SoftAssertCapture::SetUp();
        UIApplication::sharedApplication()->resetForTesting();
        m_handler = make<HVBackgroundTaskHandler>(UIApplication::sharedApplication(), Id<HVPerforming>(m_performer));
    }
    void TearDown() override
    {
        UIApplication::sharedApplication()->resetForTesting();
        SoftAssertCapture::TearDown();
    }
    static size_t applicationTasks() { return UIApplication::sharedApplication()->backgroundTaskCount(); }
    // The identifier the application gives its next task.
    static UIBackgroundTaskIdentifier nextApplicationIdentifier()
    {
        UIApplication* application = UIApplication::sharedApplication();
        UIBackgroundTaskIdentifier identifier = application->beginBackgroundTaskWithExpirationHandler(nullptr);
        application->endBackgroundTask(identifier);
        return identifier + 1;
    }

    Ref<SteppedPerformer> m_performer { make<SteppedPerformer>() };
    Ref<HVBackgroundTaskHandler> m_handler;
};

}

OBJC_REGISTER_CLASS(SteppedPerformer)

TEST_F(HVBackgroundTaskHandlerTest, InTheForegroundTheSerialQueueBeginsAndEnds)
{
    HVBackgroundTaskID task = m_handler->beginBackgroundTaskWithName(NSSTR("write"), nullptr);
    EXPECT_EQ(task, 1u);
    EXPECT_EQ(applicationTasks(), 0u) << "queued";
    UIBackgroundTaskIdentifier expected = nextApplicationIdentifier();
    m_performer->runAll();
    EXPECT_EQ(applicationTasks(), 1u);
    EXPECT_EQ(str(UIApplication::sharedApplication()->backgroundTaskName(expected).get()), "write");

    std::vector<std::string> order;
    m_handler->endBackgroundTask(task);
    m_handler->waitForBackgroundTask([&] { order.push_back(applicationTasks() ? "still begun" : "ended"); }, Id<HVPerforming>(m_performer));
    EXPECT_EQ(applicationTasks(), 1u);
    m_performer->runAll();
    EXPECT_EQ(order, (std::vector<std::string> { "ended" }));

    m_handler->endBackgroundTask(task);
    m_handler->endBackgroundTask(77);
    EXPECT_TRUE(m_performer->blocks.empty()) << "a second end and an unknown id end nothing";
}

TEST_F(HVBackgroundTaskHandlerTest, AnIdEndedBeforeItsTaskBeganEndsItAtOnce)
{
    HVBackgroundTaskID task = m_handler->beginBackgroundTaskWithName(NSSTR("write"), nullptr);
    m_handler->endBackgroundTask(task);
    UIBackgroundTaskIdentifier before = nextApplicationIdentifier();
    m_performer->runAll();
    EXPECT_EQ(applicationTasks(), 0u);
    EXPECT_EQ(nextApplicationIdentifier(), before + 2) << "the task was begun (and ended)";
}

TEST_F(HVBackgroundTaskHandlerTest, InTheBackgroundTasksBeginAndEndAtOnce)
{
    UIApplication::sharedApplication()->simulateEnterBackground();
    HVBackgroundTaskID task = m_handler->beginBackgroundTaskWithName(NSSTR("save"), nullptr);
    EXPECT_EQ(applicationTasks(), 1u);
    m_handler->endBackgroundTask(task);
    EXPECT_EQ(applicationTasks(), 0u);
    EXPECT_TRUE(m_performer->blocks.empty());
}

TEST_F(HVBackgroundTaskHandlerTest, IdsWrapToOne)
{
    m_handler->setLastTaskIDForTesting(std::numeric_limits<HVBackgroundTaskID>::max() - 1);
    EXPECT_EQ(m_handler->beginBackgroundTaskWithName(NSSTR("a"), nullptr), std::numeric_limits<HVBackgroundTaskID>::max());
    HVBackgroundTaskID wrapped = m_handler->beginBackgroundTaskWithName(NSSTR("b"), nullptr);
    EXPECT_EQ(wrapped, 1u);
    // Still running: the id cannot be handed out again.
    m_handler->setLastTaskIDForTesting(0);
    EXPECT_EQ(m_handler->beginBackgroundTaskWithName(NSSTR("c"), nullptr), 0u);
    EXPECT_EQ(takeAssertionReasons(), (std::vector<std::string> { "Background task id already used" }));
    m_handler->beginBackgroundTaskWithName(nullptr, nullptr);
    EXPECT_EQ(takeAssertionReasons(), (std::vector<std::string> { "The task name should not be nil" }));
    m_performer->runAll();
}

TEST_F(HVBackgroundTaskHandlerTest, SessionHandlersRunOnTheMainQueueUntilCleared)
{
    auto manager = make<HVBackgroundURLSessionManager>();
    int calls = 0;
    EXPECT_FALSE(manager->triggerCompletionForIdentifier(NSSTR("uploads")));
    manager->setCompletionHandlerForIdentifier(NSSTR("uploads"), [&] { ++calls; });
    EXPECT_TRUE(manager->triggerCompletionForIdentifier(NSSTR("uploads")));
    EXPECT_TRUE(manager->triggerCompletionForIdentifier(NSSTR("uploads")));
    EXPECT_EQ(calls, 0) << "on the main queue, later";
    EXPECT_TRUE(Testing::pumpMainRunLoopUntil([&] { return calls == 2; }));

    manager->setCompletionHandlerForIdentifier(NSSTR("uploads"), [&] { calls += 10; });
    manager->clearCompletionHandlerForIdentifier(NSSTR("uploads"));
    EXPECT_FALSE(manager->triggerCompletionForIdentifier(NSSTR("uploads")));
    manager->clearCompletionHandlerForIdentifier(NSSTR("uploads"));
    manager->setCompletionHandlerForIdentifier(nullptr, nullptr);
    EXPECT_EQ(takeAssertionReasons(), (std::vector<std::string> { "A completion handler for identifier uploads is already set",
                                          "A completion handler for identifier uploads was never set", "Expected identifier" }));
}
