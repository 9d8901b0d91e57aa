// NSThread+HVFoundation.cpp: a thread as a performer.
#include <HVBase/NSThread+HVFoundation.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVMath.h>

#include <CoreFoundation/CFRunLoop.h>
#include <Foundation/NSDate.h>
#include <ObjC/Runtime.h>
#include <dispatch/queue.h>

#include <pthread.h>

#include <string>

OBJC_REGISTER_CLASS(HVThreadPerformer)

namespace {

// A block as the object argument of a perform.
class HVPerformedBlock : public NSObject {
    OBJC_CLASS(HVPerformedBlock, NSObject)
public:
    explicit HVPerformedBlock(std::function<void()> block) : m_block(std::move(block)) { }
    void run() const { m_block(); }

private:
    std::function<void()> m_block;
};

}

OBJC_REGISTER_CLASS(HVPerformedBlock)

// Adds -[NSThread _performBlock:] to the thread class's method table.
static SEL performBlockSelector()
{
    [[maybe_unused]] static const bool added = class_addMethod(NSThread::classObject(), SELECTOR(_performBlock:),
        [](NSObject*, SEL, NSObject* block, NSObject*) -> Ref<NSObject> {
            if (auto* performed = dyn_cast<HVPerformedBlock>(block))
                performed->run();
            return nullptr;
        });
    return SELECTOR(_performBlock:);
}

static void performOnThread(NSThread* thread, std::function<void()> block, bool waitUntilDone)
{
    if (thread == NSThread::mainThread()) {
        if (waitUntilDone)
            dispatch_sync(dispatch_get_main_queue(), std::move(block));
        else
            dispatch_async(dispatch_get_main_queue(), std::move(block));
        return;
    }
    performSelectorOnThread(thread, performBlockSelector(), thread, make<HVPerformedBlock>(std::move(block)), waitUntilDone);
}

namespace hv {

void performBlock(NSThread* thread, std::function<void()> block)
{
    performOnThread(thread, std::move(block), false);
}

void performBlockAndWait(NSThread* thread, std::function<void()> block)
{
    if (thread == NSThread::currentThread()) {
        block();
        return;
    }
    performOnThread(thread, std::move(block), true);
}

bool isCurrentPerformer(NSThread* thread)
{
    return thread == NSThread::currentThread();
}

void runRunLoopThreadWithPreamble(const std::function<void()>& preamble)
{
    Ref<NSString> name = NSThread::currentThread()->name();
    // Linux keeps 15 bytes of a thread's name.
    std::string threadName = name ? name->utf8().substr(0, 15) : std::string();
    pthread_setname_np(pthread_self(), threadName.c_str());

    if (preamble)
        preamble();

    // A source that never fires keeps the loop from running out of sources.
    CFRunLoopSourceContext context {};
    Ref<CFRunLoopSource> keepAlive = CFRunLoopSourceCreate(kCFAllocatorDefault, 0, &context);
    CFRunLoopAddSource(CFRunLoopGetCurrent(), keepAlive, kCFRunLoopDefaultMode);
    for (;;) {
        CFRunLoopRunResult result = CFRunLoopRunInMode(kCFRunLoopDefaultMode, NSDate::distantFuture()->timeIntervalSinceReferenceDate(), false);
        if (result == kCFRunLoopRunStopped)
            break;
        HVAssertNotReached();
    }
}

} // namespace hv

HVThreadPerformer::HVThreadPerformer(NSThread* thread)
    : m_thread(thread)
{
}

HVThreadPerformer::~HVThreadPerformer() = default;

bool HVThreadPerformer::isEqual(const NSObject* other) const
{
    auto* performer = dyn_cast<HVThreadPerformer>(other);
    return performer && performer->m_thread.get() == m_thread.get();
}

NSUInteger HVThreadPerformer::hash() const
{
    return HVPointerHash(m_thread.get());
}
