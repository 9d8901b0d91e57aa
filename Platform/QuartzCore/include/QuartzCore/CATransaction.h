// CATransaction.h: batches of layer changes.
//
// Every layer change belongs to a transaction of its thread. Explicit
// transactions are opened with begin() and closed with commit(); nested ones
// merge into the outermost. A change made while none is open opens an
// implicit transaction, which the thread's run loop commits before it next
// waits (or when it exits a run); flush() commits it at once.
//
// Committing the outermost transaction lays out and then displays the layer
// trees that asked for it (setNeedsLayout, setNeedsDisplay), and then calls
// the completion blocks of the transaction and of the transactions nested
// in it, in the order those transactions closed; a transaction that added
// animations (it or one nested in it) calls its block once they have all
// stopped, on the main run loop. The settings below are per thread and
// read through the nesting: an inner transaction inherits the outer one's
// values until it sets its own.
#pragma once

#include <CoreFoundation/CFBase.h>

#include <ObjC/Ref.h>

#include <functional>

class CAMediaTimingFunction;

class CATransaction {
public:
    static void begin();
    // Does nothing when no explicit transaction is open.
    static void commit();
    // Commits the implicit transaction, when no explicit one is open.
    static void flush();

    // Whether changes look for implicit actions; NO by default.
    static bool disableActions();
    static void setDisableActions(bool flag);
    // The duration implicit animations take; 0.25 by default.
    static CFTimeInterval animationDuration();
    static void setAnimationDuration(CFTimeInterval duration);
    // The timing function of implicit animations; nil (the default curve)
    // unless set.
    static Ref<CAMediaTimingFunction> animationTimingFunction();
    static void setAnimationTimingFunction(CAMediaTimingFunction* function);
    // Called on the committing thread once the outermost transaction that
    // contains this one has been committed and the animations it added have
    // stopped.
    static std::function<void()> completionBlock();
    static void setCompletionBlock(std::function<void()> block);
};
