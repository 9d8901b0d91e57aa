#include <HVUIBase/HVCrashCounter.h>

#include <HVFoundation/HVPreferences.h>

OBJC_REGISTER_CLASS(HVCrashCounter)

HVCrashCounter::HVCrashCounter()
    : HVCrashCounter(HVPreferences::appPreferences())
{
}

HVCrashCounter::HVCrashCounter(HVPreferences* preferences)
    : m_preferences(preferences)
{
}

uint32_t HVCrashCounter::count(NSString* key) const
{
    return static_cast<uint32_t>(m_preferences->integerForKey(key));
}

void HVCrashCounter::setCount(uint32_t count, NSString* key)
{
    m_preferences->setInteger(static_cast<int32_t>(count), key);
}

uint32_t HVCrashCounter::startupTimeoutCount() const
{
    return count(NSSTR("HVStartupTimeoutCountKey"));
}

void HVCrashCounter::setStartupTimeoutCount(uint32_t count)
{
    setCount(count, NSSTR("HVStartupTimeoutCountKey"));
}

uint32_t HVCrashCounter::startupCrashCount() const
{
    return count(NSSTR("HVStartupCrashCountKey"));
}

void HVCrashCounter::setStartupCrashCount(uint32_t count)
{
    setCount(count, NSSTR("HVStartupCrashCountKey"));
}

uint32_t HVCrashCounter::foregroundCrashCount() const
{
    return count(NSSTR("HVForegroundCrashCountKey"));
}

void HVCrashCounter::setForegroundCrashCount(uint32_t count)
{
    setCount(count, NSSTR("HVForegroundCrashCountKey"));
}

uint32_t HVCrashCounter::backgroundCrashCount() const
{
    return count(NSSTR("HVBackgroundCrashCountKey"));
}

void HVCrashCounter::setBackgroundCrashCount(uint32_t count)
{
    setCount(count, NSSTR("HVBackgroundCrashCountKey"));
}

void HVCrashCounter::synchronize()
{
    m_preferences->synchronize();
}
