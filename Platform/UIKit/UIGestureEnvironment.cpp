#include "UIGestureEnvironment.h"

#include <UIKit/UIEvent.h>
#include <UIKit/UIScrollView.h>
#include <UIKit/UITouch.h>
#include <UIKit/UIView.h>

#include <Foundation/NSNumber.h>
#include <Foundation/NSSet.h>
#include <Foundation/NSThread.h>
#include <ObjC/Reflection.h>
#include <ObjC/Runtime.h>

#include <algorithm>
#include <cassert>

UIGestureEnvironment& UIGestureEnvironment::shared()
{
    static UIGestureEnvironment* const environment = new UIGestureEnvironment;
    return *environment;
}

static bool isTerminal(UIGestureRecognizerState state)
{
    return state == UIGestureRecognizerStateEnded || state == UIGestureRecognizerStateCancelled || state == UIGestureRecognizerStateFailed;
}

static bool isRunning(UIGestureRecognizerState state)
{
    return state == UIGestureRecognizerStateBegan || state == UIGestureRecognizerStateChanged;
}

static bool hasRecognized(UIGestureRecognizerState state)
{
    return isRunning(state) || state == UIGestureRecognizerStateEnded;
}

// Asks one of the arbitration methods through the method table, so that a
// replaced implementation answers.
static bool ask(UIGestureRecognizer* receiver, SEL selector, UIGestureRecognizer* argument, bool (UIGestureRecognizer::*member)(UIGestureRecognizer*) const)
{
    Method method = class_getInstanceMethod(receiver->getClass(), selector);
    if (auto* typed = method_getImplementationAs<bool(NSObject*, SEL, NSObject*)>(method))
        return typed(receiver, selector, argument);
    if (IMP implementation = method_getImplementation(method)) {
        Ref<NSObject> answer = implementation(receiver, selector, argument, nullptr);
        auto* number = dyn_cast<NSNumber>(answer.get());
        return number && number->boolValue();
    }
    return (receiver->*member)(argument);
}

bool UIGestureEnvironment::isActive(const UIGestureRecognizer* recognizer) const
{
    return std::any_of(m_active.begin(), m_active.end(), [recognizer](const Ref<UIGestureRecognizer>& active) { return active.get() == recognizer; });
}

void UIGestureEnvironment::addActive(UIGestureRecognizer* recognizer)
{
    if (!isActive(recognizer))
        m_active.emplace_back(recognizer);
}

bool UIGestureEnvironment::shareTouches(const UIGestureRecognizer* a, const UIGestureRecognizer* b) const
{
    for (const auto& touch : a->trackedTouches()) {
        const auto& others = b->trackedTouches();
        if (std::find(others.begin(), others.end(), touch) != others.end())
            return true;
    }
    return false;
}

bool UIGestureEnvironment::recognizeSimultaneously(UIGestureRecognizer* a, UIGestureRecognizer* b)
{
    for (auto [first, second] : { std::pair { a, b }, std::pair { b, a } }) {
        Id<UIGestureRecognizerDelegate> delegate = first->delegate();
        if (delegate && delegate.object()->respondsToSelector(SELECTOR(gestureRecognizer:shouldRecognizeSimultaneouslyWithGestureRecognizer:))
            && delegate->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(first, second))
            return true;
    }
    return false;
}

bool UIGestureEnvironment::prevents(UIGestureRecognizer* preventing, UIGestureRecognizer* prevented)
{
    return ask(preventing, SELECTOR(canPreventGestureRecognizer:), prevented, &UIGestureRecognizer::canPreventGestureRecognizer)
        && ask(prevented, SELECTOR(canBePreventedByGestureRecognizer:), preventing, &UIGestureRecognizer::canBePreventedByGestureRecognizer);
}

bool UIGestureEnvironment::requiresFailureOf(UIGestureRecognizer* recognizer, UIGestureRecognizer* other)
{
    for (const auto& weak : recognizer->failureRequirements()) {
        if (weak.lock().get() == other)
            return true;
    }
    Id<UIGestureRecognizerDelegate> delegate = recognizer->delegate();
    if (delegate && delegate.object()->respondsToSelector(SELECTOR(gestureRecognizer:shouldRequireFailureOfGestureRecognizer:))
        && delegate->gestureRecognizerShouldRequireFailureOfGestureRecognizer(recognizer, other))
        return true;
    Id<UIGestureRecognizerDelegate> otherDelegate = other->delegate();
    if (otherDelegate && otherDelegate.object()->respondsToSelector(SELECTOR(gestureRecognizer:shouldBeRequiredToFailByGestureRecognizer:))
        && otherDelegate->gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(other, recognizer))
        return true;
    return ask(recognizer, SELECTOR(shouldRequireFailureOfGestureRecognizer:), other, &UIGestureRecognizer::shouldRequireFailureOfGestureRecognizer)
        || ask(other, SELECTOR(shouldBeRequiredToFailByGestureRecognizer:), recognizer, &UIGestureRecognizer::shouldBeRequiredToFailByGestureRecognizer);
}

// Whether a recognizer must still wait: one it must let fail first is in
// play and still possible.
bool UIGestureEnvironment::isWaiting(UIGestureRecognizer* recognizer)
{
    std::vector<Ref<UIGestureRecognizer>> active = m_active;
    for (const auto& other : active) {
        if (other.get() != recognizer && other->isEnabled() && other->state() == UIGestureRecognizerStatePossible && requiresFailureOf(recognizer, other.get()))
            return true;
    }
    return false;
}

static void sendToView(UITouch* touch, UITouchPhase phase, UIEvent* event);

void UIGestureEnvironment::queueAction(UIGestureRecognizer* recognizer)
{
    m_pendingActions.emplace_back(recognizer);
}

// The actions go first; then the views of the touches that recognizers
// took hear that they were cancelled.
void UIGestureEnvironment::flushActions()
{
    while (!m_pendingActions.empty() || !m_pendingViewCancellations.empty()) {
        std::vector<Ref<UIGestureRecognizer>> actions = std::move(m_pendingActions);
        m_pendingActions.clear();
        for (const auto& recognizer : actions)
            recognizer->sendActions();
        std::vector<Ref<UITouch>> cancelled = std::move(m_pendingViewCancellations);
        m_pendingViewCancellations.clear();
        for (const auto& touch : cancelled)
            sendToView(touch.get(), UITouchPhaseCancelled, m_lastEvent.get());
    }
}

void UIGestureEnvironment::fail(UIGestureRecognizer* recognizer)
{
    recognizer->setPendingState(UIGestureRecognizerStatePossible);
    recognizer->setPendingEnd(false);
    recognizer->storeState(UIGestureRecognizerStateFailed);
    resolveWaiting();
}

void UIGestureEnvironment::begin(UIGestureRecognizer* recognizer, UIGestureRecognizerState target)
{
    Ref<UIGestureRecognizer> protectedRecognizer(recognizer);
    Id<UIGestureRecognizerDelegate> delegate = recognizer->delegate();
    if (delegate && delegate.object()->respondsToSelector(SELECTOR(gestureRecognizerShouldBegin:)) && !delegate->gestureRecognizerShouldBegin(recognizer))
        return fail(recognizer);
    if (Ref<UIView> view = recognizer->view(); view && !view->gestureRecognizerShouldBegin(recognizer))
        return fail(recognizer);
    std::vector<Ref<UIGestureRecognizer>> active = m_active;
    for (const auto& other : active) {
        if (other.get() != recognizer && isRunning(other->state()) && shareTouches(other.get(), recognizer) && !recognizeSimultaneously(other.get(), recognizer)
            && prevents(other.get(), recognizer))
            return fail(recognizer);
    }
    if (isWaiting(recognizer)) {
        recognizer->setPendingState(target);
        return;
    }
    for (const auto& other : active) {
        if (other.get() != recognizer && hasRecognized(other->state()) && requiresFailureOf(recognizer, other.get()))
            return fail(recognizer);
    }
    recognizer->setPendingState(UIGestureRecognizerStatePossible);
    recognizer->storeState(target);
    queueAction(recognizer);
    // The view loses the touches now, so that nothing hands held ones over
    // to it; it hears so after the action.
    if (recognizer->cancelsTouchesInView())
        cancelTouchesForView(recognizer);
    for (const auto& other : active) {
        if (other.get() == recognizer || !shareTouches(recognizer, other.get()) || recognizeSimultaneously(recognizer, other.get()) || !prevents(recognizer, other.get()))
            continue;
        // One that has begun already goes on.
        if (other->state() == UIGestureRecognizerStatePossible)
            fail(other.get());
    }
    resolveWaiting();
}

void UIGestureEnvironment::resolveWaiting()
{
    for (bool changed = true; changed;) {
        changed = false;
        std::vector<Ref<UIGestureRecognizer>> active = m_active;
        for (const auto& recognizer : active) {
            UIGestureRecognizerState target = recognizer->pendingState();
            if (target == UIGestureRecognizerStatePossible || recognizer->state() != UIGestureRecognizerStatePossible)
                continue;
            bool requirementRecognized = false;
            for (const auto& other : active) {
                if (other != recognizer && hasRecognized(other->state()) && requiresFailureOf(recognizer.get(), other.get()))
                    requirementRecognized = true;
            }
            if (requirementRecognized) {
                fail(recognizer.get());
                changed = true;
                break;
            }
            if (isWaiting(recognizer.get()))
                continue;
            bool ends = recognizer->pendingEnd();
            recognizer->setPendingState(UIGestureRecognizerStatePossible);
            recognizer->setPendingEnd(false);
            begin(recognizer.get(), target);
            if (ends && recognizer->state() == UIGestureRecognizerStateBegan) {
                recognizer->storeState(UIGestureRecognizerStateEnded);
                queueAction(recognizer.get());
            }
            changed = true;
            break;
        }
    }
}

void UIGestureEnvironment::requestState(UIGestureRecognizer* recognizer, UIGestureRecognizerState state)
{
    Ref<UIGestureRecognizer> protectedRecognizer(recognizer);
    UIGestureRecognizerState current = recognizer->state();
    if (recognizer->pendingState() != UIGestureRecognizerStatePossible) {
        // Waiting for a failure: only an end or a failure changes anything.
        if (state == UIGestureRecognizerStateFailed || state == UIGestureRecognizerStateCancelled)
            fail(recognizer);
        else if (state == UIGestureRecognizerStateEnded && recognizer->pendingState() == UIGestureRecognizerStateBegan)
            recognizer->setPendingEnd(true);
    } else if (!isTerminal(current)) {
        switch (state) {
        case UIGestureRecognizerStatePossible:
            break;
        case UIGestureRecognizerStateFailed:
        case UIGestureRecognizerStateCancelled:
            if (isRunning(current)) {
                recognizer->storeState(UIGestureRecognizerStateCancelled);
                queueAction(recognizer);
                resolveWaiting();
            } else {
                fail(recognizer);
            }
            break;
        case UIGestureRecognizerStateBegan:
        case UIGestureRecognizerStateChanged:
        case UIGestureRecognizerStateEnded:
            if (isRunning(current)) {
                recognizer->storeState(state == UIGestureRecognizerStateBegan ? UIGestureRecognizerStateChanged : state);
                queueAction(recognizer);
                if (state == UIGestureRecognizerStateEnded)
                    resolveWaiting();
            } else {
                addActive(recognizer);
                begin(recognizer, state == UIGestureRecognizerStateChanged ? UIGestureRecognizerStateBegan : state);
            }
            break;
        }
    }
    if (!m_eventDepth)
        afterChanges();
}

void UIGestureEnvironment::abandon(UIGestureRecognizer* recognizer)
{
    Ref<UIGestureRecognizer> protectedRecognizer(recognizer);
    if (isRunning(recognizer->state())) {
        recognizer->storeState(UIGestureRecognizerStateCancelled);
        queueAction(recognizer);
    } else if (recognizer->state() == UIGestureRecognizerStatePossible) {
        fail(recognizer);
    }
    std::vector<Ref<UITouch>> touches = recognizer->trackedTouches();
    for (const auto& touch : touches) {
        recognizer->removeTrackedTouch(touch.get());
        touch->removeRecognizer(recognizer);
    }
    if (!m_eventDepth)
        afterChanges();
}

// MARK: - Touches

void UIGestureEnvironment::attachRecognizers(UITouch* touch, UIEvent*)
{
    for (Ref<UIView> view(touch->view()); view; view = Ref<UIView>(view->superview())) {
        std::vector<Ref<UIGestureRecognizer>> recognizers = view->gestureRecognizerList();
        for (const auto& recognizer : recognizers) {
            if (!recognizer->isEnabled() || isTerminal(recognizer->state()) || recognizer->pendingState() != UIGestureRecognizerStatePossible)
                continue;
            Id<UIGestureRecognizerDelegate> delegate = recognizer->delegate();
            if (delegate && delegate.object()->respondsToSelector(SELECTOR(gestureRecognizer:shouldReceiveTouch:))
                && !delegate->gestureRecognizerShouldReceiveTouch(recognizer.get(), touch))
                continue;
            recognizer->addTrackedTouch(touch);
            touch->addRecognizer(recognizer.get());
            addActive(recognizer.get());
        }
    }
}

void UIGestureEnvironment::deliverToRecognizers(UIEvent* event)
{
    std::vector<Ref<UIGestureRecognizer>> active = m_active;
    for (const auto& recognizer : active) {
        const UITouchPhase phases[] = { UITouchPhaseBegan, UITouchPhaseMoved, UITouchPhaseEnded, UITouchPhaseCancelled };
        for (UITouchPhase phase : phases) {
            if (!recognizer->isEnabled() || isTerminal(recognizer->state()))
                break;
            Ref<NSMutableSet> touches = NSMutableSet::set();
            for (const auto& touch : event->touchList()) {
                const auto& tracked = recognizer->trackedTouches();
                if (touch->phase() == phase && !recognizer->isIgnoring(touch.get()) && std::find(tracked.begin(), tracked.end(), touch) != tracked.end())
                    touches->addObject(touch.get());
            }
            if (!touches->count())
                continue;
            switch (phase) {
            case UITouchPhaseBegan:
                recognizer->touchesBegan(touches.get(), event);
                break;
            case UITouchPhaseMoved:
                recognizer->touchesMoved(touches.get(), event);
                break;
            case UITouchPhaseEnded:
                recognizer->touchesEnded(touches.get(), event);
                break;
            case UITouchPhaseCancelled:
                recognizer->touchesCancelled(touches.get(), event);
                break;
            case UITouchPhaseStationary:
                break;
            }
        }
        recognizer->rememberLocation();
    }
}

// Whether a recognizer that may still take the touch holds this phase back
// from the view.
static bool holdsPhase(UITouch* touch, UITouchPhase phase)
{
    for (const auto& weak : touch->recognizers()) {
        Ref<UIGestureRecognizer> recognizer = weak.lock();
        if (!recognizer || !recognizer->isEnabled() || recognizer->state() != UIGestureRecognizerStatePossible)
            continue;
        if (phase == UITouchPhaseBegan && recognizer->delaysTouchesBegan())
            return true;
        if (phase == UITouchPhaseEnded && recognizer->delaysTouchesEnded())
            return true;
    }
    return false;
}

// Whether the scroll views around the touch's view let it have the touch.
static bool contentMayBegin(UITouch* touch, UIEvent* event)
{
    UIView* view = touch->view();
    for (UIView* ancestor = view ? view->superview() : nullptr; ancestor; ancestor = ancestor->superview()) {
        if (auto* scrollView = dyn_cast<UIScrollView>(ancestor)) {
            Ref<NSSet> touches = NSSet::setWithObject(touch);
            if (!scrollView->touchesShouldBegin(touches.get(), event, view))
                return false;
        }
    }
    return true;
}

static void sendToView(UITouch* touch, UITouchPhase phase, UIEvent* event)
{
    Ref<UIView> view(touch->view());
    Ref<NSSet> touches = NSSet::setWithObject(touch);
    switch (phase) {
    case UITouchPhaseBegan:
        if (!contentMayBegin(touch, event)) {
            touch->setCancelledForView(true);
            return;
        }
        touch->setDeliveredToView(true);
        view->touchesBegan(touches.get(), event);
        return;
    case UITouchPhaseMoved:
        if (touch->wasDeliveredToView())
            view->touchesMoved(touches.get(), event);
        return;
    case UITouchPhaseEnded:
        if (touch->wasDeliveredToView()) {
            touch->setDeliveredToView(false);
            view->touchesEnded(touches.get(), event);
        }
        return;
    case UITouchPhaseCancelled:
        if (touch->wasDeliveredToView()) {
            touch->setDeliveredToView(false);
            view->touchesCancelled(touches.get(), event);
        }
        return;
    case UITouchPhaseStationary:
        return;
    }
}

void UIGestureEnvironment::deliverPhase(UITouch* touch, UITouchPhase phase, UIEvent* event)
{
    if (touch->isCancelledForView() || !touch->view() || phase == UITouchPhaseStationary)
        return;
    if (!touch->heldPhases().empty() || holdsPhase(touch, phase)) {
        touch->heldPhases().push_back(phase);
        return;
    }
    sendToView(touch, phase, event);
}

void UIGestureEnvironment::deliverToViews(UIEvent* event)
{
    std::vector<Ref<UITouch>> touches = event->touchList();
    for (const auto& touch : touches)
        deliverPhase(touch.get(), touch->phase(), event);
}

void UIGestureEnvironment::releaseHeldTouches()
{
    std::vector<Ref<UITouch>> touches = m_touchesOwedToViews;
    for (const auto& touch : touches) {
        auto& held = touch->heldPhases();
        while (!held.empty()) {
            if (touch->isCancelledForView()) {
                held.clear();
                break;
            }
            UITouchPhase phase = held.front();
            if ((phase == UITouchPhaseBegan || phase == UITouchPhaseEnded) && holdsPhase(touch.get(), phase))
                break;
            held.erase(held.begin());
            sendToView(touch.get(), phase, m_lastEvent.get());
        }
    }
}

void UIGestureEnvironment::cancelTouchesForView(UIGestureRecognizer* recognizer)
{
    // Every touch the recognizer has received, ended ones whose end the view
    // is still owed included.
    std::vector<Ref<UITouch>> touches;
    for (const auto& touch : m_touchesOwedToViews) {
        for (const auto& weak : touch->recognizers()) {
            if (weak.lock().get() == recognizer) {
                touches.push_back(touch);
                break;
            }
        }
    }
    for (const auto& touch : touches) {
        if (touch->isCancelledForView())
            continue;
        touch->setCancelledForView(true);
        touch->heldPhases().clear();
        m_pendingViewCancellations.push_back(touch);
    }
}

void UIGestureEnvironment::resetFinished()
{
    std::vector<Ref<UIGestureRecognizer>> active = m_active;
    for (const auto& recognizer : active) {
        if (!isTerminal(recognizer->state()) || !recognizer->trackedTouches().empty())
            continue;
        for (const auto& touch : m_touchesOwedToViews)
            touch->removeRecognizer(recognizer.get());
        std::erase(m_active, recognizer);
        recognizer->reset();
    }
}

void UIGestureEnvironment::afterChanges()
{
    flushActions();
    releaseHeldTouches();
    resetFinished();
    // Touches whose view has had all it is owed are done.
    std::erase_if(m_touchesOwedToViews, [](const Ref<UITouch>& touch) {
        bool over = touch->phase() == UITouchPhaseEnded || touch->phase() == UITouchPhaseCancelled;
        return over && touch->heldPhases().empty();
    });
    flushActions();
}

void UIGestureEnvironment::handleTouchEvent(UIEvent* event)
{
    assert(NSThread::isMainThread() && "touches are handled on the main thread");
    Ref<UIEvent> protectedEvent(event);
    m_lastEvent = event;
    ++m_eventDepth;
    for (const auto& touch : event->touchList()) {
        if (touch->phase() != UITouchPhaseBegan)
            continue;
        attachRecognizers(touch.get(), event);
        if (std::find(m_touchesOwedToViews.begin(), m_touchesOwedToViews.end(), touch) == m_touchesOwedToViews.end())
            m_touchesOwedToViews.push_back(touch);
    }
    deliverToRecognizers(event);
    flushActions();
    deliverToViews(event);
    // Touches that ended leave the recognizers that tracked them.
    for (const auto& touch : event->touchList()) {
        if (touch->phase() != UITouchPhaseEnded && touch->phase() != UITouchPhaseCancelled)
            continue;
        std::vector<Ref<UIGestureRecognizer>> active = m_active;
        for (const auto& recognizer : active)
            recognizer->removeTrackedTouch(touch.get());
    }
    --m_eventDepth;
    afterChanges();
}
