// HVStateMachine.h: one current state out of a fixed set of named states,
// moved only along the transitions declared at creation.
//
// States are strings compared by equality; a state never leads to itself.
// Every check is a non-fatal assertion: a wrong thread, a transition the map
// does not allow, a wrong expected state or a transition started from inside
// another is reported and carried out all the same.
//
// Threads: the strategy given at creation says where the machine is driven
// from. The main-thread strategy takes no lock. The other two serialise
// state(), isInState() and the transitions with one non-recursive lock,
// which is held while the delegate is told: the delegate of such a machine
// must not call back into its state(), isInState() or transition methods.
#pragma once

#include <HVBase/Mutex.h>

#include <ObjC/Id.h>
#include <ObjC/NSObject.h>

#include <utility>
#include <vector>

class HVStateMachine;
class NSArray;

enum HVStateMachineThreading : NSInteger {
    HVStateMachineThreadingMainThread = 0,
    HVStateMachineThreadingOffMainThread = 1,
    HVStateMachineThreadingAnyThread = 2,
};

class HVStateMachineDelegate {
    OBJC_PROTOCOL(HVStateMachineDelegate)
public:
    virtual ~HVStateMachineDelegate() = default;
    // stateMachine:didTransitionFromState:toState:, after the state changed.
    virtual void stateMachine(HVStateMachine* machine, NSString* fromState, NSString* toState) = 0;
};

class HVStateMachine : public NSObject {
    OBJC_CLASS(HVStateMachine, NSObject)
public:
    // initWithStates:transitions:initialState:threadingStrategy:. The
    // transitions are pairs one after the other: from, to, from, to, ...
    HVStateMachine(NSArray* states, NSArray* transitions, NSString* initialState, NSInteger threadingStrategy);

    Ref<NSString> state();
    bool isInState(NSString* state);
    void transitionToState(NSString* state);
    // transitionFromState:toState: reports when the machine is not in
    // `expectedState`, then moves from the state it is in.
    void transitionFromState(NSString* expectedState, NSString* state);
    // Whether the map allows `state` after the current one. No thread check.
    bool canTransitionToState(NSString* state) const;
    // The transition graph in the Graphviz language.
    Ref<NSString> generateGraphviz() const;

    // Not retained.
    Id<HVStateMachineDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Id<HVStateMachineDelegate>& delegate) { m_delegate = delegate; }

private:
    bool usesLock() const { return m_threadingStrategy != HVStateMachineThreadingMainThread; }
    void checkThread() const;
    Ref<NSString> currentState() const EXCLUDES(m_stateReferenceLock);
    void performTransitionToState(NSString* state);

    // From-states in the order of their first transition, each with its
    // following states in declaration order.
    std::vector<std::pair<Ref<NSString>, std::vector<Ref<NSString>>>> m_transitionMap;
    // Guards only the m_state reference itself, so that canTransitionToState()
    // may read it from any thread without the transition lock.
    mutable Lock m_stateReferenceLock;
    Ref<NSString> m_state GUARDED_BY(m_stateReferenceLock);
    NSInteger m_threadingStrategy;
    // The transition lock, taken unless the machine lives on the main thread;
    // so what it serialises (the reentrancy flag, the delegate's calls) is
    // not annotated as guarded by it.
    Mutex m_lock;
    bool m_reentrancyHolder { false };
    WeakId<HVStateMachineDelegate> m_delegate;
};
