// RunLoopThreadTests.cpp: threads, their dictionaries and performs.
#include <Foundation/NSDate.h>

#include <ObjC/Reflection.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSRunLoop.h>
#include <Foundation/NSString.h>
#include <Foundation/NSThread.h>
#include <ObjC/Runtime.h>

#include <CoreFoundation/CFRunLoop.h>
#include <ObjC/Lock.h>
#include <Testing/RunLoopPump.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using Testing::pumpMainRunLoopUntil;

// Records the sends it receives and where they ran.
class RLRecorder : public NSObject {
    OBJC_CLASS(RLRecorder, NSObject)
public:
    void record(NSObject* argument)
    {
        Locker locker { m_lock };
        m_arguments.push_back(argument);
        m_threads.push_back(NSThread::currentThread());
    }
    size_t count() const
    {
        Locker locker { m_lock };
        return m_arguments.size();
    }
    std::vector<Ref<NSObject>> arguments() const
    {
        Locker locker { m_lock };
        return m_arguments;
    }
    std::vector<NSThread*> threads() const
    {
        Locker locker { m_lock };
        return m_threads;
    }

private:
    mutable Lock m_lock;
    std::vector<Ref<NSObject>> m_arguments GUARDED_BY(m_lock);
    std::vector<NSThread*> m_threads GUARDED_BY(m_lock);
};
OBJC_REGISTER_CLASS(RLRecorder, .methods = { objc_method<&RLRecorder::record, "record:">() })

namespace {

TEST(NSThread, MainAndCurrentThreadIdentity)
{
    EXPECT_TRUE(NSThread::isMainThread());
    EXPECT_EQ(NSThread::currentThread(), NSThread::mainThread());
    EXPECT_EQ(NSRunLoop::currentRunLoop(), NSRunLoop::mainRunLoop());
    EXPECT_EQ(NSRunLoop::mainRunLoop()->getCFRunLoop(), CFRunLoopGetMain());

    std::atomic<bool> done { false };
    std::atomic<bool> isMainOnThread { true }, sameObjectTwice { false }, differsFromMain { false };
    Ref<NSThread> thread = make<NSThread>(std::function<void()>([&] {
        isMainOnThread = NSThread::isMainThread();
        sameObjectTwice = NSThread::currentThread() == NSThread::currentThread();
        differsFromMain = NSThread::currentThread() != NSThread::mainThread();
        done = true;
    }));
    EXPECT_FALSE(thread->isExecuting());
    thread->start();
    ASSERT_TRUE(pumpMainRunLoopUntil([&] { return done && thread->isFinished(); }));
    EXPECT_FALSE(isMainOnThread.load());
    EXPECT_TRUE(sameObjectTwice.load());
    EXPECT_TRUE(differsFromMain.load());
    EXPECT_THROW(thread->start(), ObjCException);
}

TEST(NSThread, ThreadDictionaryAndNameBelongToTheirThread)
{
    NSString* key = NSSTR("RLKey");
    NSThread::currentThread()->threadDictionary()->setObject(NSNumber::numberWithBool(true), key);
    EXPECT_EQ(NSThread::currentThread()->threadDictionary(), NSThread::mainThread()->threadDictionary());

    struct Seen {
        bool hadMainValue { true };
        bool keptOwnValue { false };
        std::string name;
    };
    std::vector<Seen> seen(3);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&, i] {
            NSThread* current = NSThread::currentThread();
            seen[i].hadMainValue = current->threadDictionary()->objectForKey(key) != nullptr;
            current->threadDictionary()->setObject(NSNumber::numberWithInt(int(i)), key);
            current->setName(NSString::stringWithUTF8String("worker " + std::to_string(i)));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            auto* number = dyn_cast<NSNumber>(NSThread::currentThread()->threadDictionary()->objectForKey(key));
            seen[i].keptOwnValue = number && number->intValue() == int(i);
            seen[i].name = NSThread::currentThread()->name()->utf8();
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(seen[i].hadMainValue);
        EXPECT_TRUE(seen[i].keptOwnValue);
        EXPECT_EQ(seen[i].name, "worker " + std::to_string(i));
    }
    EXPECT_NE(NSThread::mainThread()->threadDictionary()->objectForKey(key), nullptr);
    NSThread::mainThread()->threadDictionary()->removeObjectForKey(key);
}

TEST(NSThread, DetachedThreadSendsToItsTarget)
{
    Ref<RLRecorder> recorder = make<RLRecorder>();
    NSThread::detachNewThreadSelector(SELECTOR(record:), recorder, NSSTR("go"));
    ASSERT_TRUE(pumpMainRunLoopUntil([&] { return recorder->count() == 1; }));
    EXPECT_NE(recorder->threads()[0], NSThread::mainThread());
    EXPECT_TRUE(recorder->arguments()[0]->isEqual(NSSTR("go")));
}

TEST(NSThread, SleepLastsAtLeastTheInterval)
{
    auto start = std::chrono::steady_clock::now();
    NSThread::sleepForTimeInterval(0.02);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(19));
    NSThread::sleepForTimeInterval(-1);
}

TEST(Perform, OnMainThreadFromAWorkerWithAndWithoutWaiting)
{
    Ref<RLRecorder> recorder = make<RLRecorder>();
    std::atomic<bool> returnedFromWait { false };
    std::atomic<size_t> countWhenWaitReturned { 0 };
    std::thread worker([&] {
        performSelectorOnMainThread(recorder, SELECTOR(record:), NSSTR("first"), false);
        performSelectorOnMainThread(recorder, SELECTOR(record:), NSSTR("second"), true);
        countWhenWaitReturned = recorder->count();
        returnedFromWait = true;
    });
    ASSERT_TRUE(pumpMainRunLoopUntil([&] { return returnedFromWait.load(); }));
    worker.join();
    EXPECT_EQ(countWhenWaitReturned.load(), 2u) << "waiting returns after the send";
    auto arguments = recorder->arguments();
    ASSERT_EQ(arguments.size(), 2u);
    EXPECT_TRUE(arguments[0]->isEqual(NSSTR("first")));
    EXPECT_TRUE(arguments[1]->isEqual(NSSTR("second")));
    for (NSThread* thread : recorder->threads())
        EXPECT_EQ(thread, NSThread::mainThread());

    // From the main thread, waiting sends at once.
    performSelectorOnMainThread(recorder, SELECTOR(record:), nullptr, true);
    EXPECT_EQ(recorder->count(), 3u);
}

TEST(Perform, OnAThreadRunningItsRunLoop)
{
    Ref<RLRecorder> recorder = make<RLRecorder>();
    std::atomic<bool> shouldStop { false };
    Ref<NSThread> thread = make<NSThread>(std::function<void()>([&] {
        CFRunLoopSourceContext context {};
        Ref<CFRunLoopSource> keepAlive = CFRunLoopSourceCreate(kCFAllocatorDefault, 0, &context);
        CFRunLoopAddSource(CFRunLoopGetCurrent(), keepAlive, kCFRunLoopDefaultMode);
        while (!shouldStop)
            NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, NSDate::dateWithTimeIntervalSinceNow(0.05));
    }));
    thread->start();
    ASSERT_TRUE(pumpMainRunLoopUntil([&] { return thread->runLoop() != nullptr; }));
    performSelectorOnThread(recorder, SELECTOR(record:), thread, NSSTR("a"), false);
    performSelectorOnThread(recorder, SELECTOR(record:), thread, NSSTR("b"), true);
    EXPECT_EQ(recorder->count(), 2u);
    shouldStop = true;
    ASSERT_TRUE(pumpMainRunLoopUntil([&] { return thread->isFinished(); }));
    for (NSThread* ranOn : recorder->threads())
        EXPECT_EQ(ranOn, thread.get());
    // A finished thread takes no more performs.
    performSelectorOnThread(recorder, SELECTOR(record:), thread, NSSTR("late"), true);
    EXPECT_EQ(recorder->count(), 2u);
}

TEST(Perform, AfterDelayRunsFromTheRunLoopUnlessCancelled)
{
    Ref<RLRecorder> recorder = make<RLRecorder>();
    Ref<RLRecorder> other = make<RLRecorder>();
    performSelectorAfterDelay(recorder, SELECTOR(record:), NSSTR("later"), 0.03);
    performSelectorAfterDelay(recorder, SELECTOR(record:), NSSTR("sooner"), 0.01);
    performSelectorAfterDelay(recorder, SELECTOR(record:), NSSTR("cancelled"), 0.01);
    performSelectorAfterDelay(other, SELECTOR(record:), nullptr, 0.01);
    performSelectorAfterDelay(other, SELECTOR(record:), NSSTR("x"), 0.01);
    EXPECT_EQ(recorder->count(), 0u) << "never at once";
    cancelPreviousPerformRequestsWithTarget(recorder, SELECTOR(record:), NSString::stringWithUTF8String("cancelled"));
    cancelPreviousPerformRequestsWithTarget(other);
    ASSERT_TRUE(pumpMainRunLoopUntil([&] { return recorder->count() == 2; }));
    Testing::pumpMainRunLoop(0.03);
    auto arguments = recorder->arguments();
    ASSERT_EQ(arguments.size(), 2u);
    EXPECT_TRUE(arguments[0]->isEqual(NSSTR("sooner")));
    EXPECT_TRUE(arguments[1]->isEqual(NSSTR("later")));
    EXPECT_EQ(other->count(), 0u);
}

}
