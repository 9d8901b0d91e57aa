// HVExceptionGKObserver.cpp: the gatekeeper of the assertion switch.
#include <HVFoundation/HVExceptionGKObserver.h>

#include <HVBase/HVAssert.h>

#include <Foundation/NSKeyValueObserving.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>

OBJC_REGISTER_CLASS(HVExceptionGKObserver)

// The gatekeeper's name; its string is also the observation context.
static NSString* logAssertInProductionKey()
{
    static NSString* const key = NSString::constantString("mobile_ios_log_assert_in_production");
    return key;
}

HVExceptionGKObserver::HVExceptionGKObserver(NSObject* exceptionHandler, NSObject* gatekeeper)
    : m_exceptionHandler(exceptionHandler)
    , m_gatekeeper(gatekeeper)
{
    if (m_gatekeeper)
        m_gatekeeper->addObserver(this, logAssertInProductionKey(), NSKeyValueObservingOptionInitial, logAssertInProductionKey());
}

HVExceptionGKObserver::~HVExceptionGKObserver()
{
    if (m_gatekeeper)
        m_gatekeeper->removeObserver(this, logAssertInProductionKey(), logAssertInProductionKey());
}

// The boolean value of a gatekeeper value: numbers and strings as the
// platform reads them, anything else (or nothing) as NO.
static bool booleanValue(NSObject* value)
{
    if (auto* number = dyn_cast<NSNumber>(value))
        return number->boolValue();
    if (auto* string = dyn_cast<NSString>(value))
        return string->boolValue();
    return false;
}

void HVExceptionGKObserver::observeValueForKeyPath(NSString* keyPath, NSObject* object, NSDictionary* change, void* context)
{
    if (context != logAssertInProductionKey())
        return;
    Ref<NSObject> value = m_gatekeeper->valueForKey(logAssertInProductionKey());
    HVAssertionsEnabled = booleanValue(value);
}
