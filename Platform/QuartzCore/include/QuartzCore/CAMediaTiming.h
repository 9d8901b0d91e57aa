// CAMediaTiming.h: the timing of layers and animations.
//
// Layers and animations each have a local time derived from their parent's
// (the superlayer's, or for an animation its layer's, or its group's):
//
//   local = (parent - beginTime) * speed + timeOffset
//
// An animation is active for its duration (0 means 0.25 seconds), repeated
// repeatCount times or for repeatDuration seconds (HUGE_VALF: for ever), each
// repetition played forwards and, with autoreverses, backwards after it. The
// fill mode says whether its first value holds before it starts (backwards)
// and its last one after it ends (forwards). The rules are written down in
// docs/UI.md ("Animations").
#pragma once

#include <CoreFoundation/CFBase.h>
#include <ObjC/NSObject.h>

class NSString;

extern NSString* const kCAFillModeRemoved;
extern NSString* const kCAFillModeForwards;
extern NSString* const kCAFillModeBackwards;
extern NSString* const kCAFillModeBoth;

// The stored values of CAMediaTiming, shared by layers and animations.
struct CAMediaTimingValues {
    enum class Fill { Removed, Forwards, Backwards, Both };

    CFTimeInterval beginTime { 0 };
    CFTimeInterval duration { 0 };
    float speed { 1 };
    CFTimeInterval timeOffset { 0 };
    float repeatCount { 0 };
    CFTimeInterval repeatDuration { 0 };
    bool autoreverses { false };
    Fill fill { Fill::Removed };

    static Fill fillFromName(NSString* mode);
    static NSString* nameOfFill(Fill fill);

    // The duration of one pass; 0 means 0.25 seconds.
    CFTimeInterval simpleDuration() const { return duration > 0 ? duration : 0.25; }
    // How long the animation is active in its own time (before speed);
    // infinite for an endless repetition.
    CFTimeInterval activeDuration() const;
    // The parent time where it stops being active; infinite when it never
    // stops (or, at speed 0, never moves).
    CFTimeInterval parentEndTime() const;
};

class CAMediaTiming {
    OBJC_PROTOCOL(CAMediaTiming)
public:
    virtual ~CAMediaTiming() = default;

    // In the parent's time; 0 for an animation means "when added".
    virtual CFTimeInterval beginTime() const = 0;
    virtual void setBeginTime(CFTimeInterval time) = 0;
    virtual CFTimeInterval duration() const = 0;
    virtual void setDuration(CFTimeInterval duration) = 0;
    virtual float speed() const = 0;
    virtual void setSpeed(float speed) = 0;
    virtual CFTimeInterval timeOffset() const = 0;
    virtual void setTimeOffset(CFTimeInterval offset) = 0;
    virtual float repeatCount() const = 0;
    virtual void setRepeatCount(float count) = 0;
    virtual CFTimeInterval repeatDuration() const = 0;
    virtual void setRepeatDuration(CFTimeInterval duration) = 0;
    virtual bool autoreverses() const = 0;
    virtual void setAutoreverses(bool flag) = 0;
    // kCAFillModeRemoved by default.
    virtual NSString* fillMode() const = 0;
    virtual void setFillMode(NSString* mode) = 0;
};

// CAMediaTiming over stored values: the layer and animation classes derive
// from it.
class CAMediaTimingStorage : public CAMediaTiming {
public:
    CFTimeInterval beginTime() const override { return m_timing.beginTime; }
    void setBeginTime(CFTimeInterval time) override { m_timing.beginTime = time; }
    CFTimeInterval duration() const override { return m_timing.duration; }
    void setDuration(CFTimeInterval duration) override { m_timing.duration = duration; }
    float speed() const override { return m_timing.speed; }
    void setSpeed(float speed) override { m_timing.speed = speed; }
    CFTimeInterval timeOffset() const override { return m_timing.timeOffset; }
    void setTimeOffset(CFTimeInterval offset) override { m_timing.timeOffset = offset; }
    float repeatCount() const override { return m_timing.repeatCount; }
    void setRepeatCount(float count) override { m_timing.repeatCount = count; }
    CFTimeInterval repeatDuration() const override { return m_timing.repeatDuration; }
    void setRepeatDuration(CFTimeInterval duration) override { m_timing.repeatDuration = duration; }
    bool autoreverses() const override { return m_timing.autoreverses; }
    void setAutoreverses(bool flag) override { m_timing.autoreverses = flag; }
    NSString* fillMode() const override { return CAMediaTimingValues::nameOfFill(m_timing.fill); }
    void setFillMode(NSString* mode) override { m_timing.fill = CAMediaTimingValues::fillFromName(mode); }

    const CAMediaTimingValues& timingValues() const { return m_timing; }

protected:
    CAMediaTimingValues m_timing;
};
