// NSThread.cpp: threads and performs on a thread's run loop.
#include <Foundation/NSThread.h>

#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSString.h>
#include <ObjC/Runtime.h>

#include <CoreFoundation/CFRunLoop.h>
#include <ObjC/Lock.h>
#include <dispatch/queue.h>
#include <dispatch/thread.h>

#include <chrono>
#include <memory>
#include <thread>

#include <pthread.h>

OBJC_REGISTER_CLASS(NSThread)

struct NSThread::State {
    mutable Lock lock;
    std::function<void()> block GUARDED_BY(lock);
    Ref<NSObject> target GUARDED_BY(lock);
    SEL selector GUARDED_BY(lock);
    Ref<NSObject> argument GUARDED_BY(lock);
    Ref<NSString> name GUARDED_BY(lock);
    Ref<NSMutableDictionary> dictionary GUARDED_BY(lock);
    Ref<CFRunLoop> runLoop GUARDED_BY(lock);
    bool isStarted GUARDED_BY(lock) { false };
    bool isExecuting GUARDED_BY(lock) { false };
    bool isFinished GUARDED_BY(lock) { false };
    bool isCancelled GUARDED_BY(lock) { false };
};

namespace {

// The calling thread's object; released when the thread ends.
thread_local Ref<NSThread> t_currentThread;

}

NSThread::NSThread()
    : m_state(new State)
{
}

NSThread::NSThread(std::function<void()> block)
    : NSThread()
{
    m_state->block = std::move(block);
}

NSThread::NSThread(NSObject* target, SEL selector, NSObject* argument)
    : NSThread()
{
    m_state->target = target;
    m_state->selector = selector;
    m_state->argument = argument;
}

NSThread::~NSThread()
{
    delete m_state;
}

Ref<NSThread> NSThread::makeForCurrentThread()
{
    Ref<NSThread> thread = make<NSThread>();
    Locker locker { thread->m_state->lock };
    thread->m_state->isStarted = true;
    thread->m_state->isExecuting = true;
    thread->m_state->runLoop = CFRunLoopGetCurrent();
    return thread;
}

NSThread* NSThread::mainThread()
{
    // Lives for the process, as the main thread does.
    static NSThread* thread = [] {
        Ref<NSThread> made = make<NSThread>();
        Locker locker { made->m_state->lock };
        made->m_state->isStarted = true;
        made->m_state->isExecuting = true;
        made->m_state->runLoop = CFRunLoopGetMain();
        made->m_state->name = NSSTR("");
        return made.leakRef();
    }();
    return thread;
}

NSThread* NSThread::currentThread()
{
    if (isMainThread())
        return mainThread();
    if (!t_currentThread)
        t_currentThread = makeForCurrentThread();
    return t_currentThread.get();
}

bool NSThread::isMainThread()
{
    return pthread_main_np();
}

void NSThread::detachNewThreadWithBlock(std::function<void()> block)
{
    make<NSThread>(std::move(block))->start();
}

void NSThread::detachNewThreadSelector(SEL selector, NSObject* target, NSObject* argument)
{
    make<NSThread>(target, selector, argument)->start();
}

void NSThread::sleepForTimeInterval(NSTimeInterval seconds)
{
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void NSThread::sleepUntilDate(NSDate* date)
{
    if (date)
        sleepForTimeInterval(date->timeIntervalSinceNow());
}

void NSThread::start()
{
    {
        Locker locker { m_state->lock };
        if (m_state->isStarted)
            NSException::raise(NSInvalidArgumentException, "-[NSThread start]: attempt to start the thread again");
        m_state->isStarted = true;
    }
    dispatch_thread_start([self = Ref<NSThread>(this)] { self->run(); });
}

void NSThread::run()
{
    t_currentThread = this;
    Ref<NSString> name;
    {
        Locker locker { m_state->lock };
        m_state->isExecuting = true;
        m_state->runLoop = CFRunLoopGetCurrent();
        name = m_state->name;
    }
    if (name) {
        // The system keeps 15 bytes of a thread's name.
        std::string shortName = name->utf8().substr(0, 15);
        pthread_setname_np(pthread_self(), shortName.c_str());
    }
    main();
    Locker locker { m_state->lock };
    m_state->isExecuting = false;
    m_state->isFinished = true;
    m_state->runLoop = nullptr;
    m_state->block = nullptr;
    m_state->target = nullptr;
    m_state->argument = nullptr;
}

void NSThread::main()
{
    std::function<void()> block;
    Ref<NSObject> target;
    SEL selector;
    Ref<NSObject> argument;
    {
        Locker locker { m_state->lock };
        block = m_state->block;
        target = m_state->target;
        selector = m_state->selector;
        argument = m_state->argument;
    }
    if (block)
        block();
    else if (target)
        objc_msgSend(target, selector, argument);
}

void NSThread::cancel()
{
    Locker locker { m_state->lock };
    m_state->isCancelled = true;
}

bool NSThread::isCancelled() const
{
    Locker locker { m_state->lock };
    return m_state->isCancelled;
}

bool NSThread::isExecuting() const
{
    Locker locker { m_state->lock };
    return m_state->isExecuting;
}

bool NSThread::isFinished() const
{
    Locker locker { m_state->lock };
    return m_state->isFinished;
}

Ref<NSString> NSThread::name() const
{
    Locker locker { m_state->lock };
    return m_state->name ? m_state->name : Ref<NSString>(NSSTR(""));
}

void NSThread::setName(NSString* name)
{
    Ref<NSObject> copied = name ? name->copy() : nullptr;
    Locker locker { m_state->lock };
    m_state->name = dyn_cast<NSString>(copied.get());
}

NSMutableDictionary* NSThread::threadDictionary()
{
    Locker locker { m_state->lock };
    if (!m_state->dictionary)
        m_state->dictionary = NSMutableDictionary::dictionary();
    return m_state->dictionary.get();
}

CFRunLoop* NSThread::runLoop() const
{
    Locker locker { m_state->lock };
    return m_state->runLoop.get();
}

namespace {

// What a waiting sender waits for: the perform ran, or its block was
// dropped unrun (its thread ended). Shared by the block's copies; the last
// one to go signals.
struct PerformCompletion {
    Lock lock;
    Condition changed;
    bool isDone GUARDED_BY(lock) { false };
};

struct CompletionSignal {
    explicit CompletionSignal(std::shared_ptr<PerformCompletion> completion) : completion(std::move(completion)) { }
    CompletionSignal(const CompletionSignal&) = delete;
    CompletionSignal& operator=(const CompletionSignal&) = delete;
    std::shared_ptr<PerformCompletion> completion;
    ~CompletionSignal()
    {
        Locker locker { completion->lock };
        completion->isDone = true;
        completion->changed.notifyAll();
    }
};

}

void performSelectorOnThread(NSObject* target, SEL selector, NSThread* thread, NSObject* argument, bool waitUntilDone)
{
    if (!target || !thread)
        return;
    if (waitUntilDone && thread == NSThread::currentThread()) {
        objc_msgSend(target, selector, argument);
        return;
    }
    Ref<CFRunLoop> runLoop = thread->runLoop();
    if (!runLoop)
        return;
    auto completion = std::make_shared<PerformCompletion>();
    {
        auto signal = std::make_shared<CompletionSignal>(completion);
        CFRunLoopPerformBlock(runLoop, kCFRunLoopCommonModes, [target = Ref<NSObject>(target), selector, argument = Ref<NSObject>(argument), signal] {
            objc_msgSend(target, selector, argument);
        });
    }
    CFRunLoopWakeUp(runLoop);
    if (!waitUntilDone)
        return;
    Locker locker { completion->lock };
    completion->changed.wait(completion->lock, [&]() REQUIRES(completion->lock) { return completion->isDone; });
}

void performSelectorOnMainThread(NSObject* target, SEL selector, NSObject* argument, bool waitUntilDone)
{
    performSelectorOnThread(target, selector, NSThread::mainThread(), argument, waitUntilDone);
}
