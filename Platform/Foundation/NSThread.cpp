// NSThread.cpp: threads and performs on a thread's run loop.
#include <Foundation/NSThread.h>

#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSString.h>
#include <ObjC/Runtime.h>

#include <CoreFoundation/CFRunLoop.h>
#include <dispatch/queue.h>
#include <dispatch/thread.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <pthread.h>

OBJC_REGISTER_CLASS(NSThread)

struct NSThread::State {
    mutable std::mutex lock;
    std::function<void()> block;
    Ref<NSObject> target;
    SEL selector;
    Ref<NSObject> argument;
    Ref<NSString> name;
    Ref<NSMutableDictionary> dictionary;
    Ref<CFRunLoop> runLoop;
    bool isStarted { false };
    bool isExecuting { false };
    bool isFinished { false };
    bool isCancelled { false };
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
    std::lock_guard lock(thread->m_state->lock);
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
        std::lock_guard lock(m_state->lock);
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
        std::lock_guard lock(m_state->lock);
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
    std::lock_guard lock(m_state->lock);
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
        std::lock_guard lock(m_state->lock);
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
    std::lock_guard lock(m_state->lock);
    m_state->isCancelled = true;
}

bool NSThread::isCancelled() const
{
    std::lock_guard lock(m_state->lock);
    return m_state->isCancelled;
}

bool NSThread::isExecuting() const
{
    std::lock_guard lock(m_state->lock);
    return m_state->isExecuting;
}

bool NSThread::isFinished() const
{
    std::lock_guard lock(m_state->lock);
    return m_state->isFinished;
}

Ref<NSString> NSThread::name() const
{
    std::lock_guard lock(m_state->lock);
    return m_state->name ? m_state->name : Ref<NSString>(NSSTR(""));
}

void NSThread::setName(NSString* name)
{
    Ref<NSObject> copied = name ? name->copy() : nullptr;
    std::lock_guard lock(m_state->lock);
    m_state->name = dyn_cast<NSString>(copied.get());
}

NSMutableDictionary* NSThread::threadDictionary()
{
    std::lock_guard lock(m_state->lock);
    if (!m_state->dictionary)
        m_state->dictionary = NSMutableDictionary::dictionary();
    return m_state->dictionary.get();
}

CFRunLoop* NSThread::runLoop() const
{
    std::lock_guard lock(m_state->lock);
    return m_state->runLoop.get();
}

namespace {

// What a waiting sender waits for: the perform ran, or its block was
// dropped unrun (its thread ended). Shared by the block's copies; the last
// one to go signals.
struct PerformCompletion {
    std::mutex lock;
    std::condition_variable changed;
    bool isDone { false };
};

struct CompletionSignal {
    explicit CompletionSignal(std::shared_ptr<PerformCompletion> completion) : completion(std::move(completion)) { }
    CompletionSignal(const CompletionSignal&) = delete;
    CompletionSignal& operator=(const CompletionSignal&) = delete;
    std::shared_ptr<PerformCompletion> completion;
    ~CompletionSignal()
    {
        std::lock_guard lock(completion->lock);
        completion->isDone = true;
        completion->changed.notify_all();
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
    std::unique_lock lock(completion->lock);
    completion->changed.wait(lock, [&] { return completion->isDone; });
}

void performSelectorOnMainThread(NSObject* target, SEL selector, NSObject* argument, bool waitUntilDone)
{
    performSelectorOnThread(target, selector, NSThread::mainThread(), argument, waitUntilDone);
}
