// HVStateMachine.cpp: named states, declared transitions, thread checks.
#include <HVFoundation/HVStateMachine.h>

#include <HVBase/HVAssert.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSString.h>
#include <Foundation/NSThread.h>

#include <algorithm>

OBJC_REGISTER_CLASS(HVStateMachine)

static bool containsState(const std::vector<Ref<NSString>>& states, NSString* state)
{
    return std::any_of(states.begin(), states.end(), [&](const Ref<NSString>& candidate) {
        return candidate->isEqualToString(state);
    });
}

static bool isSameState(NSString* a, NSString* b)
{
    if (!a || !b)
        return a == b;
    return a->isEqualToString(b);
}

static Ref<NSString> copyOfState(NSString* state)
{
    return state ? state->copy() : nullptr;
}

HVStateMachine::HVStateMachine(NSArray* states, NSArray* transitions, NSString* initialState, NSInteger threadingStrategy)
    : m_state(copyOfState(initialState))
    , m_threadingStrategy(threadingStrategy)
{
    NSUInteger stateCount = states ? states->count() : 0;
    NSUInteger transitionCount = transitions ? transitions->count() : 0;
    HVAssert(stateCount > 0, "Should have non-empty array of states");
    HVAssert(transitionCount % 2 == 0, "Should have only pairs of transitions");
    HVAssert(transitionCount > 0, "Should of non-empty array of transitions");

    std::vector<Ref<NSString>> knownStates;
    for (NSUInteger index = 0; index < stateCount; ++index) {
        if (auto* name = dyn_cast<NSString>(states->objectAtIndex(index)))
            knownStates.emplace_back(name);
    }
    HVAssert(initialState && containsState(knownStates, initialState), "states must contain initalState %@", initialState);

    // An odd trailing element has no partner and is left out.
    for (NSUInteger index = 0; index + 1 < transitionCount; index += 2) {
        auto* from = dyn_cast<NSString>(transitions->objectAtIndex(index));
        auto* to = dyn_cast<NSString>(transitions->objectAtIndex(index + 1));
        if (!from || !to)
            continue;
        HVAssert(!from->isEqualToString(to), "Can't transition to self");
        HVAssert(containsState(knownStates, from), "states must contain from state %@", from);
        HVAssert(containsState(knownStates, to), "states must contain to state %@", to);

        auto entry = std::find_if(m_transitionMap.begin(), m_transitionMap.end(), [&](const auto& candidate) {
            return candidate.first->isEqualToString(from);
        });
        if (entry == m_transitionMap.end()) {
            m_transitionMap.emplace_back(from->copy(), std::vector<Ref<NSString>> {});
            entry = std::prev(m_transitionMap.end());
        }
        if (!containsState(entry->second, to))
            entry->second.emplace_back(to->copy());
    }
}

void HVStateMachine::checkThread() const
{
    switch (static_cast<HVStateMachineThreading>(m_threadingStrategy)) {
    case HVStateMachineThreadingMainThread:
        HVCAssertMainThread();
        return;
    case HVStateMachineThreadingOffMainThread:
        HVCAssertNotMainThread();
        return;
    case HVStateMachineThreadingAnyThread:
        return;
    }
}

Ref<NSString> HVStateMachine::currentState() const
{
    Locker locker { m_stateReferenceLock };
    return m_state;
}

Ref<NSString> HVStateMachine::state()
{
    checkThread();
    if (!usesLock())
        return currentState();
    Locker locker { m_lock };
    return currentState();
}

bool HVStateMachine::isInState(NSString* state)
{
    return isSameState(this->state().get(), state);
}

void HVStateMachine::transitionToState(NSString* state)
{
    checkThread();
    if (!usesLock())
        return performTransitionToState(state);
    Locker locker { m_lock };
    performTransitionToState(state);
}

void HVStateMachine::transitionFromState(NSString* expectedState, NSString* state)
{
    checkThread();
    auto transition = [&] {
        Ref<NSString> current = currentState();
        HVAssert(isSameState(current.get(), expectedState), "Specified in %@. Currently in %@.", expectedState, current);
        performTransitionToState(state);
    };
    if (!usesLock())
        return transition();
    Locker locker { m_lock };
    transition();
}

bool HVStateMachine::canTransitionToState(NSString* state) const
{
    Ref<NSString> current = currentState();
    if (!current || !state)
        return false;
    for (const auto& [from, followers] : m_transitionMap) {
        if (from->isEqualToString(current))
            return containsState(followers, state);
    }
    return false;
}

void HVStateMachine::performTransitionToState(NSString* state)
{
    HVAssert(!m_reentrancyHolder, "State transition reentrancy violation");
    bool wasInTransition = std::exchange(m_reentrancyHolder, true);
    struct RestoreHolder {
        bool& holder;
        bool value;
        ~RestoreHolder() { holder = value; }
    } restoreHolder { m_reentrancyHolder, wasInTransition };

    Ref<NSString> previous = currentState();
    HVAssert(canTransitionToState(state), "No transition from %@ to %@ is possible", previous, state);
    Ref<NSString> next = copyOfState(state);
    {
        Locker locker { m_stateReferenceLock };
        m_state = next;
    }

    // The delegate may drop the last reference to the machine.
    Ref<HVStateMachine> protectedThis(this);
    if (Id<HVStateMachineDelegate> delegate = m_delegate.lock())
        delegate->stateMachine(this, previous.get(), next.get());
}

static Ref<NSString> quotedState(NSString* state)
{
    Ref<NSString> escaped = state->stringByReplacingOccurrencesOfString(NSSTR("\""), NSSTR("\\\""));
    return NSString::stringWithFormat("\"%@\"", escaped);
}

Ref<NSString> HVStateMachine::generateGraphviz() const
{
    Ref<NSMutableArray> lines = NSMutableArray::array();
    lines->addObject(NSSTR("digraph {"));
    for (const auto& [from, followers] : m_transitionMap) {
        for (const Ref<NSString>& to : followers)
            lines->addObject(NSString::stringWithFormat("\t%@ -> %@", quotedState(from), quotedState(to)));
    }
    lines->addObject(NSSTR("}"));
    return lines->componentsJoinedByString(NSSTR("\n"));
}
