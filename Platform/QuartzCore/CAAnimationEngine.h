// CAAnimationEngine.h: runs the layers' animations on the media clock: tells
// delegates when an animation starts and stops, drops finished animations
// from their layers and runs the completion blocks of the transactions that
// added them. Private to QuartzCore.
//
// Main thread only: one run-loop timer of the main run loop (in the common
// modes) fires at the next start or end of an animation, so a test that
// moves the manual clock and lets due work run sees every event in order.
#pragma once

#include <CoreFoundation/CFRunLoop.h>
#include <ObjC/NSObject.h>

#include <functional>
#include <memory>
#include <vector>

class CAAnimation;
class CALayer;

class CAAnimationEngine {
public:
    static CAAnimationEngine& shared();

    // A layer added `animation` (its own copy, begin time fixed).
    void animationAdded(CALayer* layer, CAAnimation* animation);
    // The layer dropped it before its end (removed or replaced).
    void animationRemoved(CAAnimation* animation);

    // A group of animations whose end a completion block waits for.
    struct CompletionGroup {
        std::function<void()> block;
        size_t remaining { 0 };
    };
    // Runs `block` once every animation of the list has stopped (at once
    // when none is running any more).
    void runWhenStopped(const std::vector<Ref<CAAnimation>>& animations, std::function<void()> block);

    // The media time of the next event; infinite when none.
    CFTimeInterval nextEventTime() const;
    // Handles what is due at the current media time.
    void handleDueEvents();

private:
    struct Entry {
        Weak<CALayer> layer;
        Ref<CAAnimation> animation;
        CFTimeInterval startTime { 0 }; // media time, kept for a layer that went away
        CFTimeInterval endTime { 0 };
        bool didStart { false };
        bool wasRemoved { false };
        std::vector<std::shared_ptr<CompletionGroup>> groups;
    };

    CAAnimationEngine() = default;
    void updateTimes(Entry& entry) const;
    void schedule();
    Entry* entryFor(const CAAnimation* animation);

    std::vector<Entry> m_entries;
    Ref<CFRunLoopTimer> m_timer;
};
