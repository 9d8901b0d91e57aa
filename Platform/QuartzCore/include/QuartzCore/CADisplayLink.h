// CADisplayLink.h: a timer that fires with the screen's frames.
//
// Frames come 60 times a second on the media clock, at whole multiples of
// 1/60 s (so a test that moves the manual clock by a frame sees exactly one
// callback). A link added to a run loop sends its selector (with the link as
// argument, through the method table) to its target once every
// frameInterval frames while not paused; frames the run loop was too busy
// for are skipped, as on a device. The link keeps its target, and a run loop
// keeps the link, until it is invalidated. Use a link on the thread of the
// run loop it is added to.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <ObjC/NSObject.h>

class CFRunLoopTimer;
class NSRunLoop;
class NSString;

class CADisplayLink : public NSObject {
    OBJC_CLASS(CADisplayLink, NSObject)
public:
    // displayLinkWithTarget:selector:
    static Ref<CADisplayLink> displayLinkWithTarget(NSObject* target, SEL selector);
    CADisplayLink(NSObject* target, SEL selector);
    ~CADisplayLink() override;

    // addToRunLoop:forMode: (any number of modes of one run loop) and
    // removeFromRunLoop:forMode:.
    void addToRunLoop(NSRunLoop* runLoop, NSString* mode);
    void removeFromRunLoop(NSRunLoop* runLoop, NSString* mode);
    // Removes the link from its run loop and lets go of the target.
    void invalidate();

    bool isPaused() const { return m_paused; }
    void setPaused(bool paused);
    // Frames per callback; values below 1 count as 1.
    NSInteger frameInterval() const { return m_frameInterval; }
    void setFrameInterval(NSInteger interval);
    // The media time of the frame of the last callback (0 before the first).
    CFTimeInterval timestamp() const { return m_timestamp; }
    // The time between two frames.
    CFTimeInterval duration() const { return 1.0 / 60; }

private:
    void fire();
    void scheduleNextFrame();

    Ref<NSObject> m_target;
    SEL m_selector;
    Ref<CFRunLoopTimer> m_timer;
    NSRunLoop* m_runLoop { nullptr }; // lives as long as its thread
    size_t m_modeCount { 0 };
    Ref<CADisplayLink> m_retainedByRunLoop;
    bool m_paused { false };
    NSInteger m_frameInterval { 1 };
    CFTimeInterval m_timestamp { 0 };
};
