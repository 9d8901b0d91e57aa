// NSRunLoop.cpp: run loops as objects, and delayed performs.
#include <Foundation/NSRunLoop.h>

#include <Foundation/NSDate.h>
#include <Foundation/NSString.h>
#include <Foundation/NSTimer.h>
#include <ObjC/Runtime.h>

#include <CoreFoundation/CFRunLoop.h>
#include <dispatch/queue.h>

#include <algorithm>
#include <functional>
#include <vector>

OBJC_REGISTER_CLASS(NSRunLoop)

NSString* const NSDefaultRunLoopMode = NSString::constantString(kCFRunLoopDefaultMode);
NSString* const NSRunLoopCommonModes = NSString::constantString(kCFRunLoopCommonModes);

// The delayed performs of one run loop; touched on its thread only.
struct NSRunLoop::DelayedPerforms {
    struct Entry {
        uint64_t id;
        Ref<NSTimer> timer;
        Ref<NSObject> target;
        SEL selector;
        Ref<NSObject> argument;
    };
    uint64_t nextId { 1 };
    std::vector<Entry> entries;
};

namespace {

thread_local Ref<NSRunLoop> t_currentRunLoop;

CFRunLoopMode modeName(NSString* mode)
{
    return mode ? mode->utf8() : CFRunLoopMode(kCFRunLoopDefaultMode);
}

}

NSRunLoop::NSRunLoop(CFRunLoop* runLoop)
    : m_runLoop(runLoop)
    , m_delayedPerforms(new DelayedPerforms)
{
}

NSRunLoop::~NSRunLoop()
{
    delete m_delayedPerforms;
}

NSRunLoop* NSRunLoop::mainRunLoop()
{
    // Lives for the process, as the main thread does.
    static NSRunLoop* loop = make<NSRunLoop>(CFRunLoopGetMain()).leakRef();
    return loop;
}

NSRunLoop* NSRunLoop::currentRunLoop()
{
    if (pthread_main_np())
        return mainRunLoop();
    if (!t_currentRunLoop)
        t_currentRunLoop = make<NSRunLoop>(CFRunLoopGetCurrent());
    return t_currentRunLoop.get();
}

Ref<NSString> NSRunLoop::currentMode() const
{
    CFRunLoopMode mode = CFRunLoopCopyCurrentMode(m_runLoop);
    if (mode.empty())
        return nullptr;
    return NSString::stringWithUTF8String(mode);
}

void NSRunLoop::addTimer(NSTimer* timer, NSString* mode)
{
    if (!timer)
        return;
    CFRunLoopAddTimer(m_runLoop, timer->cfTimer(), modeName(mode));
    if (CFRunLoopContainsTimer(m_runLoop, timer->cfTimer(), modeName(mode)))
        timer->scheduledOnRunLoop();
}

bool NSRunLoop::runMode(NSString* mode, NSDate* limitDate)
{
    NSTimeInterval seconds = limitDate ? limitDate->timeIntervalSinceNow() : 0;
    return CFRunLoopRunInMode(modeName(mode), seconds, true) != kCFRunLoopRunFinished;
}

void NSRunLoop::runUntilDate(NSDate* limitDate)
{
    while (limitDate && limitDate->timeIntervalSinceNow() > 0) {
        if (!runMode(NSDefaultRunLoopMode, limitDate))
            return;
    }
}

void NSRunLoop::run()
{
    while (runMode(NSDefaultRunLoopMode, NSDate::distantFuture())) { }
}

void performSelectorAfterDelay(NSObject* target, SEL selector, NSObject* argument, NSTimeInterval delay)
{
    if (!target)
        return;
    NSRunLoop* runLoop = NSRunLoop::currentRunLoop();
    NSRunLoop::DelayedPerforms* performs = &runLoop->delayedPerforms();
    uint64_t id = performs->nextId++;
    // Looked up again when it fires: a cancelled perform is gone by then.
    Ref<NSTimer> timer = NSTimer::timerWithTimeInterval(delay, false, [performs, id](NSTimer*) {
        auto& entries = performs->entries;
        auto found = std::find_if(entries.begin(), entries.end(), [&](auto& entry) { return entry.id == id; });
        if (found == entries.end())
            return;
        NSRunLoop::DelayedPerforms::Entry entry = std::move(*found);
        entries.erase(found);
        objc_msgSend(entry.target, entry.selector, entry.argument);
    });
    performs->entries.push_back({ id, timer, target, selector, argument });
    runLoop->addTimer(timer, NSDefaultRunLoopMode);
}

static void cancelPerforms(NSObject* target, const std::function<bool(const NSRunLoop::DelayedPerforms::Entry&)>& matches, std::vector<NSRunLoop::DelayedPerforms::Entry>& entries)
{
    std::vector<NSRunLoop::DelayedPerforms::Entry> cancelled;
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->target.get() != target || !matches(*it)) {
            ++it;
            continue;
        }
        cancelled.push_back(std::move(*it));
        it = entries.erase(it);
    }
    for (auto& entry : cancelled)
        entry.timer->invalidate();
}

void cancelPreviousPerformRequestsWithTarget(NSObject* target, SEL selector, NSObject* argument)
{
    cancelPerforms(target, [&](auto& entry) {
        if (!(entry.selector == selector))
            return false;
        if (!entry.argument || !argument)
            return !entry.argument && !argument;
        return entry.argument->isEqual(argument);
    },
        NSRunLoop::currentRunLoop()->delayedPerforms().entries);
}

void cancelPreviousPerformRequestsWithTarget(NSObject* target)
{
    cancelPerforms(target, [](auto&) { return true; }, NSRunLoop::currentRunLoop()->delayedPerforms().entries);
}
