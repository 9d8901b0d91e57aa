// NSThread.h: threads, the main thread, the thread dictionary and performs
// on a thread's run loop.
//
// The main thread is the process's initial thread. Every thread has one
// NSThread object, made on first use (currentThread) for threads not
// started through NSThread; it lives as long as the thread and the
// references to it. An NSThread's name and dictionary belong to its thread:
// set and read them there, or before start.
#pragma once

#include <ObjC/NSObject.h>

#include <functional>

class CFRunLoop;
class NSDate;
class NSMutableDictionary;
class NSString;

class NSThread : public NSObject {
    OBJC_CLASS(NSThread, NSObject)
public:
    // init: a thread whose main does nothing.
    NSThread();
    // initWithBlock:
    explicit NSThread(std::function<void()> block);
    // initWithTarget:selector:object: (the target and the argument are kept
    // until the thread ends).
    NSThread(NSObject* target, SEL selector, NSObject* argument);
    ~NSThread() override;

    // The calling thread's object; lives at least as long as the thread.
    static NSThread* currentThread();
    static NSThread* mainThread();
    // Whether the calling thread is the main thread.
    static bool isMainThread();

    static void detachNewThreadWithBlock(std::function<void()> block);
    // detachNewThreadSelector:toTarget:withObject:
    static void detachNewThreadSelector(SEL selector, NSObject* target, NSObject* argument);
    static void sleepForTimeInterval(NSTimeInterval seconds);
    static void sleepUntilDate(NSDate* date);

    // Starts the thread, which runs main(); once only (a second start
    // raises NSInvalidArgumentException).
    void start();
    // The thread's body: the block or the target's selector.
    virtual void main();
    void cancel();
    bool isCancelled() const;
    bool isExecuting() const;
    bool isFinished() const;

    Ref<NSString> name() const;
    void setName(NSString* name);
    // Per-thread storage, made on first use.
    NSMutableDictionary* threadDictionary();

    // The thread's run loop, once the thread has started (nil before and
    // after it ran).
    CFRunLoop* runLoop() const;

private:
    struct State;
    static Ref<NSThread> makeForCurrentThread();
    void run();

    State* m_state;
};

// performSelectorOnMainThread:withObject:waitUntilDone: — sends the selector
// with the argument to the target on the main thread, the next time its run
// loop runs in a common mode. Waiting from the main thread sends at once.
// The target and the argument are kept until the send.
void performSelectorOnMainThread(NSObject* target, SEL selector, NSObject* argument, bool waitUntilDone);
// performSelector:onThread:withObject:waitUntilDone: — the same on a thread
// that runs its run loop; nothing happens for a thread that has finished.
void performSelectorOnThread(NSObject* target, SEL selector, NSThread* thread, NSObject* argument, bool waitUntilDone);
