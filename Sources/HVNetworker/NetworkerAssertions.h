// NetworkerAssertions.h: the networker's checks of where a method runs.
// Non-fatal, through the base library's assertion core, and only while
// assertions are on.
#pragma once

#include <HVBase/HVAssert.h>

// "%s must be called on internal queue" and its siblings, with the method's
// name ("-[HVNetworker _startRequests:]").
#define HVNetworkerAssertQueue(onQueue, conditionText, format, methodName) \
    do {                                                                 \
        if (HV_ASSERTIONS_ENABLED() && !(onQueue))                       \
            HV_REPORT_ASSERTION(0, conditionText, format, methodName);   \
    } while (0)

#define HVAssertOnInternalQueue(onQueue, methodName) \
    HVNetworkerAssertQueue(onQueue, "([self _isOnInternalQueue])", "%s must be called on internal queue", methodName)
#define HVAssertOnlyOnInternalQueue(onQueue, methodName) \
    HVNetworkerAssertQueue(onQueue, "([self _isOnInternalQueue])", "%s must only be called on the internal queue", methodName)
#define HVAssertNotOnInternalQueue(onQueue, methodName) \
    HVNetworkerAssertQueue(!(onQueue), "(![self _isOnInternalQueue])", "%s must NOT be called on internal queue", methodName)
