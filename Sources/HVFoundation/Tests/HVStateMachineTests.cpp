// HVStateMachineTests.cpp: transition tables, reported faults, threading
// strategies and the Graphviz output.
#include <HVFoundation/HVStateMachine.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSString.h>
#include <Testing/Strings.h>

#include <functional>
#include <thread>

namespace {

class TransitionRecorder : public NSObject, public HVStateMachineDelegate {
    OBJC_CLASS(TransitionRecorder, NSObject, HVStateMachineDelegate)
public:
    void stateMachine(HVStateMachine* machine, NSString* fromState, NSString* toState) override
    {
        transitions.push_back(fromState->utf8() + "->" + toState->utf8());
        if (onTransition)
            onTransition(machine);
    }

    std::vector<std::string> transitions;
    std::function<void(HVStateMachine*)> onTransition;
};

}

OBJC_REGISTER_CLASS(TransitionRecorder)

namespace {

Ref<NSArray> strings(std::initializer_list<const char*> names)
{
    Ref<NSMutableArray> array = NSMutableArray::array();
    for (const char* name : names)
        array->addObject(NSString::stringWithUTF8String(name));
    return array;
}

// idle -> loading -> loaded, loading -> failed, failed -> idle.
Ref<HVStateMachine> makeLoader(NSInteger strategy)
{
    return make<HVStateMachine>(strings({ "idle", "loading", "loaded", "failed" }).get(),
        strings({ "idle", "loading", "loading", "loaded", "loading", "failed", "failed", "idle" }).get(), ns("idle").get(), strategy);
}

// Runs `work` on a thread other than the main one and waits for it.
void runOffMainThread(const std::function<void()>& work)
{
    std::thread thread(work);
    thread.join();
}

class HVStateMachineTest : public SoftAssertCapture { };

TEST_F(HVStateMachineTest, CreationReportsMalformedDefinitions)
{
    struct Case {
        std::initializer_list<const char*> states;
        std::initializer_list<const char*> transitions;
        const char* initial;
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        { { "a", "b" }, { "a", "b" }, "a", {} },
        { {}, { "a", "b" }, "a", { "Should have non-empty array of states", "states must contain initalState a", "states must contain from state a", "states must contain to state b" } },
        { { "a", "b" }, { "a", "b", "b" }, "a", { "Should have only pairs of transitions" } },
        { { "a", "b" }, {}, "a", { "Should of non-empty array of transitions" } },
        { { "a", "b" }, { "a", "b" }, "c", { "states must contain initalState c" } },
        { { "a", "b" }, { "a", "a" }, "a", { "Can't transition to self" } },
        { { "a", "b" }, { "a", "z", "y", "b" }, "a", { "states must contain to state z", "states must contain from state y" } },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testing::PrintToString(testCase.reports));
        auto machine = make<HVStateMachine>(strings(testCase.states).get(), strings(testCase.transitions).get(), ns(testCase.initial).get(), HVStateMachineThreadingMainThread);
        EXPECT_EQ(takeAssertionReasons(), testCase.reports);
        EXPECT_EQ(machine->state()->utf8(), testCase.initial);
    }
}

TEST_F(HVStateMachineTest, PairsInBothDirectionsAllowEachStateAfterTheOther)
{
    auto machine = make<HVStateMachine>(strings({ "on", "off" }).get(), strings({ "on", "off", "off", "on" }).get(), ns("on").get(), HVStateMachineThreadingMainThread);
    EXPECT_TRUE(machine->canTransitionToState(ns("off")));
    EXPECT_FALSE(machine->canTransitionToState(ns("on")));
    machine->transitionToState(ns("off"));
    EXPECT_TRUE(machine->canTransitionToState(ns("on")));
    EXPECT_FALSE(machine->canTransitionToState(ns("off")));
    EXPECT_TRUE(takeAssertionReasons().empty());
}

TEST_F(HVStateMachineTest, AllowedTransitionsFollowTheMap)
{
    struct Case {
        std::vector<const char*> path; // allowed steps from "idle"
        const char* to;
        bool allowed;
    };
    const Case cases[] = {
        { {}, "loading", true },
        { { "loading" }, "loaded", true },
        { { "loading" }, "failed", true },
        { { "loading", "failed" }, "idle", true },
        { {}, "loaded", false },
        { { "loading", "loaded" }, "idle", false },
        { {}, "unknown", false },
    };
    for (const Case& testCase : cases) {
        auto machine = makeLoader(HVStateMachineThreadingMainThread);
        for (const char* step : testCase.path)
            machine->transitionToState(ns(step));
        std::string from = machine->state()->utf8();
        SCOPED_TRACE(from + "->" + testCase.to);
        ASSERT_TRUE(takeAssertionReasons().empty());
        auto recorder = make<TransitionRecorder>();
        machine->setDelegate(recorder.get());

        EXPECT_EQ(machine->canTransitionToState(ns(testCase.to)), testCase.allowed);
        machine->transitionToState(ns(testCase.to));

        // Refused transitions are reported and carried out anyway.
        std::vector<std::string> expectedReports;
        if (!testCase.allowed)
            expectedReports.push_back("No transition from " + from + " to " + testCase.to + " is possible");
        EXPECT_EQ(takeAssertionReasons(), expectedReports);
        EXPECT_TRUE(machine->isInState(ns(testCase.to)));
        EXPECT_EQ(recorder->transitions, std::vector<std::string> { from + "->" + testCase.to });
    }
}

TEST_F(HVStateMachineTest, KeepsItsOwnCopyOfTheState)
{
    auto machine = makeLoader(HVStateMachineThreadingMainThread);
    Ref<NSMutableString> name = NSMutableString::stringWithString(NSSTR("loading"));
    machine->transitionToState(name.get());
    name->appendString(NSSTR("-changed"));
    EXPECT_EQ(machine->state()->utf8(), "loading");
    EXPECT_TRUE(machine->canTransitionToState(ns("loaded")));
}

TEST_F(HVStateMachineTest, WrongExpectedStateIsReportedAndTheMoveStartsFromTheActualState)
{
    for (NSInteger strategy : { HVStateMachineThreadingMainThread, HVStateMachineThreadingOffMainThread, HVStateMachineThreadingAnyThread }) {
        SCOPED_TRACE(strategy);
        auto machine = makeLoader(strategy);
        auto recorder = make<TransitionRecorder>();
        machine->setDelegate(recorder.get());
        auto drive = [&] { machine->transitionFromState(ns("failed"), ns("loading")); };
        if (strategy == HVStateMachineThreadingOffMainThread)
            runOffMainThread(drive);
        else
            drive();
        EXPECT_EQ(takeAssertionReasons(), std::vector<std::string> { "Specified in failed. Currently in idle." });
        EXPECT_EQ(recorder->transitions, std::vector<std::string> { "idle->loading" });
    }
}

TEST_F(HVStateMachineTest, ThreadChecksFollowTheStrategy)
{
    struct Case {
        NSInteger strategy;
        bool onMainThread;
        const char* report; // each query and each transition reports it
    };
    const Case cases[] = {
        { HVStateMachineThreadingMainThread, true, nullptr },
        { HVStateMachineThreadingMainThread, false, "This function must be called on the main thread" },
        { HVStateMachineThreadingOffMainThread, true, "This function must be called off the main thread" },
        { HVStateMachineThreadingOffMainThread, false, nullptr },
        { HVStateMachineThreadingAnyThread, true, nullptr },
        { HVStateMachineThreadingAnyThread, false, nullptr },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testing::Message() << "strategy " << testCase.strategy << (testCase.onMainThread ? " on main" : " off main"));
        auto machine = makeLoader(testCase.strategy);
        auto recorder = make<TransitionRecorder>();
        machine->setDelegate(recorder.get());
        auto drive = [&] {
            machine->state();
            machine->transitionToState(ns("loading"));
            machine->transitionFromState(ns("loading"), ns("loaded"));
            machine->canTransitionToState(ns("idle"));
        };
        if (testCase.onMainThread)
            drive();
        else
            runOffMainThread(drive);
        std::vector<std::string> expected;
        if (testCase.report)
            expected.assign(3, testCase.report);
        EXPECT_EQ(takeAssertionReasons(), expected);
        // The calls go on after a report.
        EXPECT_EQ(recorder->transitions, (std::vector<std::string> { "idle->loading", "loading->loaded" }));
    }
}

TEST_F(HVStateMachineTest, TransitionFromTheDelegateIsAReentrancyViolationAndStillHappens)
{
    auto machine = makeLoader(HVStateMachineThreadingMainThread);
    auto recorder = make<TransitionRecorder>();
    machine->setDelegate(recorder.get());
    recorder->onTransition = [&](HVStateMachine* sender) {
        if (sender->isInState(ns("loading")))
            sender->transitionToState(ns("failed"));
    };
    machine->transitionToState(ns("loading"));
    EXPECT_EQ(takeAssertionReasons(), std::vector<std::string> { "State transition reentrancy violation" });
    EXPECT_EQ(recorder->transitions, (std::vector<std::string> { "idle->loading", "loading->failed" }));
    EXPECT_TRUE(machine->isInState(ns("failed")));

    // The guard is released once the outer transition is over.
    recorder->onTransition = nullptr;
    machine->transitionToState(ns("idle"));
    EXPECT_TRUE(takeAssertionReasons().empty());
}

TEST_F(HVStateMachineTest, LockedMachinesSerialiseTransitionsFromManyThreads)
{
    auto machine = make<HVStateMachine>(strings({ "a", "b" }).get(), strings({ "a", "b", "b", "a" }).get(), ns("a").get(), HVStateMachineThreadingAnyThread);
    auto recorder = make<TransitionRecorder>();
    machine->setDelegate(recorder.get());
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([&] {
            for (int step = 0; step < 200; ++step) {
                machine->transitionToState(machine->canTransitionToState(NSSTR("b")) ? NSSTR("b") : NSSTR("a"));
                machine->canTransitionToState(NSSTR("a"));
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // The delegate runs under the lock, so its log is complete.
    EXPECT_EQ(recorder->transitions.size(), 800u);
    takeAssertionReasons();
}

TEST_F(HVStateMachineTest, GraphvizListsTransitionsByStateAndEscapesQuotes)
{
    auto machine = make<HVStateMachine>(strings({ "idle", "say \"hi\"", "done" }).get(),
        strings({ "idle", "say \"hi\"", "say \"hi\"", "done", "idle", "done" }).get(), ns("idle").get(), HVStateMachineThreadingMainThread);
    EXPECT_EQ(machine->generateGraphviz()->utf8(),
        "digraph {\n"
        "\t\"idle\" -> \"say \\\"hi\\\"\"\n"
        "\t\"idle\" -> \"done\"\n"
        "\t\"say \\\"hi\\\"\" -> \"done\"\n"
        "}");
}

}
