// View animations: blocks (and begin/commit pairs) whose view changes the
// views' layers turn into basic animations through actionForLayer:forKey:.
#include <UIKit/UIView.h>

#include <CoreFoundation/CFRunLoop.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <Foundation/NSThread.h>
#include <QuartzCore/CABase.h>
#include <QuartzCore/CABasicAnimation.h>
#include <QuartzCore/CAMediaTimingFunction.h>
#include <QuartzCore/CATransaction.h>
#include <QuartzCore/CATransition.h>

#include <cassert>
#include <cmath>

namespace {

// One animation block or begin/commit pair: its settings, and the animations
// it added, whose stops it counts (it is their delegate).
class UIViewAnimationState : public NSObject, public CAAnimationDelegate {
    OBJC_CLASS(UIViewAnimationState, NSObject, CAAnimationDelegate)
public:
    CFTimeInterval duration { 0.2 };
    CFTimeInterval delay { 0 };
    UIViewAnimationCurve curve { UIViewAnimationCurveEaseInOut };
    float repeatCount { 0 };
    bool autoreverses { false };
    bool allowUserInteraction { false };
    std::function<void(bool)> completion;
    // Set when the block has run: from then on the last stop completes.
    bool closed { false };

    Ref<CABasicAnimation> animationForKey(UIView* view, CALayer* layer, NSString* key);
    // Counts the animation (a copy of which a layer will run) as the
    // block's; with a view, hit testing skips the view while it runs.
    void adopt(CAAnimation* animation, UIView* blockedView);
    void close();
    void animationDidStop(CAAnimation* animation, bool finished) override;

private:
    void complete();

    int m_running { 0 };
    bool m_allFinished { true };
    bool m_completed { false };
    // By tag (the index in the list, stored on the animation and so on the
    // copy the layer runs): the view whose hit testing it blocks.
    std::vector<Weak<UIView>> m_blocked;
};

OBJC_REGISTER_CLASS(UIViewAnimationState)

struct AnimationStack {
    std::vector<Ref<UIViewAnimationState>> states;
    bool enabled { true };
};

AnimationStack& stack()
{
    assert(NSThread::isMainThread() && "view animations run on the main thread");
    static AnimationStack shared;
    return shared;
}

UIViewAnimationState* currentState()
{
    AnimationStack& s = stack();
    return s.states.empty() || !s.enabled ? nullptr : s.states.back().get();
}

NSString* curveFunctionName(UIViewAnimationCurve curve)
{
    switch (curve) {
    case UIViewAnimationCurveEaseIn:
        return kCAMediaTimingFunctionEaseIn;
    case UIViewAnimationCurveEaseOut:
        return kCAMediaTimingFunctionEaseOut;
    case UIViewAnimationCurveLinear:
        return kCAMediaTimingFunctionLinear;
    case UIViewAnimationCurveEaseInOut:
        break;
    }
    return kCAMediaTimingFunctionEaseInEaseOut;
}

static NSString* const kTagKey = NSSTR("UIViewAnimationTag");

Ref<CABasicAnimation> UIViewAnimationState::animationForKey(UIView* view, CALayer* layer, NSString* key)
{
    Ref<CABasicAnimation> animation = CABasicAnimation::animationWithKeyPath(key);
    animation->setDuration(duration);
    animation->setTimingFunction(CAMediaTimingFunction::functionWithName(curveFunctionName(curve)).get());
    if (delay > 0) {
        animation->setBeginTime(layer->convertTimeFromLayer(CACurrentMediaTime(), nullptr) + delay);
        animation->setFillMode(kCAFillModeBackwards);
    }
    animation->setRepeatCount(repeatCount);
    animation->setAutoreverses(autoreverses);
    adopt(animation.get(), allowUserInteraction ? nullptr : view);
    return animation;
}

void UIViewAnimationState::adopt(CAAnimation* animation, UIView* blockedView)
{
    animation->setDelegate(Id<CAAnimationDelegate>(this));
    animation->setValueForUndefinedKey(NSNumber::numberWithInt(static_cast<int>(m_blocked.size())).get(), kTagKey);
    m_blocked.emplace_back(blockedView);
    if (blockedView)
        blockedView->addInteractionBlockingAnimation(1);
    ++m_running;
}

void UIViewAnimationState::animationDidStop(CAAnimation* animation, bool finished)
{
    Ref<UIViewAnimationState> protectedThis(this);
    if (!finished)
        m_allFinished = false;
    Ref<NSObject> tag = animation->valueForUndefinedKey(kTagKey);
    if (auto* number = dyn_cast<NSNumber>(tag.get())) {
        size_t index = static_cast<size_t>(number->intValue());
        if (index < m_blocked.size()) {
            if (Ref<UIView> view = m_blocked[index].lock())
                view->addInteractionBlockingAnimation(-1);
            m_blocked[index] = nullptr;
        }
    }
    --m_running;
    if (closed && m_running == 0)
        complete();
}

void UIViewAnimationState::close()
{
    closed = true;
    if (m_running > 0)
        return;
    // Nothing animates: the completion runs on the next turn of the loop.
    Ref<UIViewAnimationState> protectedThis(this);
    CFRunLoopPerformBlock(CFRunLoopGetMain(), kCFRunLoopCommonModes, [protectedThis] { protectedThis->complete(); });
    CFRunLoopWakeUp(CFRunLoopGetMain());
}

void UIViewAnimationState::complete()
{
    if (m_completed)
        return;
    m_completed = true;
    if (std::function<void(bool)> block = std::move(completion))
        block(m_allFinished);
}

Ref<UIViewAnimationState> openState(CFTimeInterval duration, CFTimeInterval delay, UIViewAnimationOptions options, std::function<void(bool)> completion)
{
    Ref<UIViewAnimationState> state = make<UIViewAnimationState>();
    const AnimationStack& s = stack();
    const UIViewAnimationState* outer = s.states.empty() ? nullptr : s.states.back().get();
    state->duration = outer && !(options & UIViewAnimationOptionOverrideInheritedDuration) ? outer->duration : duration;
    state->curve = outer && !(options & UIViewAnimationOptionOverrideInheritedCurve)
        ? outer->curve
        : static_cast<UIViewAnimationCurve>((options >> 16) & 0xF);
    state->delay = delay;
    state->repeatCount = (options & UIViewAnimationOptionRepeat) ? HUGE_VALF : 0;
    state->autoreverses = options & UIViewAnimationOptionAutoreverse;
    state->allowUserInteraction = options & UIViewAnimationOptionAllowUserInteraction;
    state->completion = std::move(completion);
    return state;
}

// Runs `animations` inside the state; the completion follows the stops.
void runInState(const Ref<UIViewAnimationState>& state, const std::function<void()>& animations)
{
    stack().states.push_back(state);
    CATransaction::begin();
    if (animations)
        animations();
    CATransaction::commit();
    stack().states.pop_back();
    state->close();
}

Ref<CATransition> crossDissolve(CFTimeInterval duration, UIViewAnimationOptions options)
{
    Ref<CATransition> transition = CATransition::animation();
    transition->setType(kCATransitionFade);
    transition->setDuration(duration);
    transition->setTimingFunction(
        CAMediaTimingFunction::functionWithName(curveFunctionName(static_cast<UIViewAnimationCurve>((options >> 16) & 0xF))).get());
    return transition;
}

}

Ref<NSObject> UIView::actionForLayer(CALayer* layer, NSString* event)
{
    UIViewAnimationState* state = currentState();
    // A zero duration changes at once (an animation's 0 would mean 0.25 s).
    if (!state || state->duration <= 0 || layer != m_layer.get() || !layer->isImplicitlyAnimatedKey(event))
        return Ref<NSObject>(NSNull::null());
    return state->animationForKey(this, layer, event);
}

void UIView::animateWithDuration(CFTimeInterval duration, CFTimeInterval delay, UIViewAnimationOptions options,
    const std::function<void()>& animations, std::function<void(bool)> completion)
{
    if (duration <= 0) {
        performWithoutAnimation(animations);
        Ref<UIViewAnimationState> state = openState(0, 0, options, std::move(completion));
        state->close();
        return;
    }
    runInState(openState(duration, delay, options, std::move(completion)), animations);
}

void UIView::animateWithDuration(CFTimeInterval duration, const std::function<void()>& animations, std::function<void(bool)> completion)
{
    animateWithDuration(duration, 0, UIViewAnimationOptionCurveEaseInOut, animations, std::move(completion));
}

void UIView::transitionWithView(UIView* view, CFTimeInterval duration, UIViewAnimationOptions options,
    const std::function<void()>& animations, std::function<void(bool)> completion)
{
    Ref<UIViewAnimationState> state = openState(duration, 0, options, std::move(completion));
    bool transitions = view && duration > 0 && (options & (0xF << 20)) != UIViewAnimationOptionTransitionNone;
    stack().states.push_back(state);
    CATransaction::begin();
    if (transitions) {
        Ref<CATransition> transition = crossDissolve(duration, options);
        state->adopt(transition.get(), state->allowUserInteraction ? nullptr : view);
        view->layer()->addAnimation(transition.get(), kCATransition);
    }
    // Inside a transition the block's changes take effect at once unless
    // AllowAnimatedContent asks for them to animate too.
    bool wasEnabled = stack().enabled;
    if (!(options & UIViewAnimationOptionAllowAnimatedContent))
        stack().enabled = false;
    if (animations)
        animations();
    stack().enabled = wasEnabled;
    CATransaction::commit();
    stack().states.pop_back();
    state->close();
}

void UIView::transitionFromView(UIView* fromView, UIView* toView, CFTimeInterval duration, UIViewAnimationOptions options,
    std::function<void(bool)> completion)
{
    if (!fromView || !toView)
        return;
    Ref<UIView> from(fromView);
    Ref<UIView> to(toView);
    Ref<UIView> container = fromView->superview();
    transitionWithView(container.get(), duration, options, [&] {
        if (options & UIViewAnimationOptionShowHideTransitionViews) {
            from->setHidden(true);
            to->setHidden(false);
            return;
        }
        if (container) {
            to->setFrame(from->frame());
            container->insertSubviewAbove(to.get(), from.get());
        }
        from->removeFromSuperview();
    }, std::move(completion));
}

void UIView::beginAnimations(NSString*, void*)
{
    stack().states.push_back(openState(0.2, 0, UIViewAnimationOptionOverrideInheritedDuration | UIViewAnimationOptionOverrideInheritedCurve, { }));
    CATransaction::begin();
}

void UIView::commitAnimations()
{
    AnimationStack& s = stack();
    if (s.states.empty())
        return;
    CATransaction::commit();
    Ref<UIViewAnimationState> state = s.states.back();
    s.states.pop_back();
    state->close();
}

static UIViewAnimationState* openPair()
{
    AnimationStack& s = stack();
    return s.states.empty() ? nullptr : s.states.back().get();
}

void UIView::setAnimationDuration(CFTimeInterval duration)
{
    if (UIViewAnimationState* state = openPair())
        state->duration = duration;
}

void UIView::setAnimationDelay(CFTimeInterval delay)
{
    if (UIViewAnimationState* state = openPair())
        state->delay = delay;
}

void UIView::setAnimationCurve(UIViewAnimationCurve curve)
{
    if (UIViewAnimationState* state = openPair())
        state->curve = curve;
}

void UIView::setAnimationRepeatCount(float repeatCount)
{
    if (UIViewAnimationState* state = openPair())
        state->repeatCount = repeatCount;
}

void UIView::setAnimationRepeatAutoreverses(bool repeatAutoreverses)
{
    if (UIViewAnimationState* state = openPair())
        state->autoreverses = repeatAutoreverses;
}

void UIView::setAnimationBeginsFromCurrentState(bool)
{
    // Animations always begin from what is on screen (docs/UI.md).
}

bool UIView::areAnimationsEnabled()
{
    return stack().enabled;
}

void UIView::setAnimationsEnabled(bool enabled)
{
    stack().enabled = enabled;
}

void UIView::performWithoutAnimation(const std::function<void()>& actions)
{
    AnimationStack& s = stack();
    bool was = s.enabled;
    s.enabled = false;
    if (actions)
        actions();
    s.enabled = was;
}
