#include <HVUIBase/HVSafeModeChecker.h>

#include <HVUIBase/HVApplicationTerminationTracker.h>
#include <HVUIBase/HVCrashCounter.h>

#include <HVBase/HVCoreLocale.h>
#include <HVBase/HVExceptionHandler.h>
#include <HVFoundation/HVPreferences.h>

#include <Foundation/NSNumber.h>

OBJC_REGISTER_CLASS(HVSafeModeChecker)

static constexpr double kMinStartupDuration = 12;

static Ref<NSString> localized(NSString* text, NSString* description)
{
    return HVCoreLocaleLocalizedStringFromBundle(text, description, nullptr, nullptr, nullptr);
}

HVSafeModeChecker::HVSafeModeChecker(HVExceptionHandler* exceptionHandler)
    : m_exceptionHandler(exceptionHandler)
{
}

HVSafeModeChecker::~HVSafeModeChecker()
{
    if (m_alertView)
        m_alertView->setDelegate(nullptr);
}

void HVSafeModeChecker::checkSafeModeWithCrashThreshold(uint32_t threshold, bool showDialog, std::function<void(bool)> completionBlock)
{
    HVPreferences* preferences = HVPreferences::appPreferences();
    auto tracker = make<HVApplicationTerminationTracker>(kMinStartupDuration, m_exceptionHandler.get(), preferences);
    tracker->startupBegan();

    // On unless switched off explicitly.
    Ref<NSNumber> checkingEnabled = dyn_cast<NSNumber>(preferences->objectForKey(NSSTR("HVSafeModeCheckingEnabled")).get());
    if (checkingEnabled && !checkingEnabled->boolValue()) {
        if (completionBlock)
            completionBlock(false);
        tracker->startupCompleted();
        return;
    }

    m_checkingSafeMode = true;
    m_tracker = tracker;
    m_finishingBlock = std::move(completionBlock);
    auto counter = make<HVCrashCounter>(preferences);
    if (counter->startupTimeoutCount() + counter->startupCrashCount() < threshold) {
        finish(false);
        return;
    }
    if (!showDialog) {
        finish(true);
        return;
    }
    NSString* buttonDescription = NSSTR("Button label for safe mode dialog");
    Ref<NSString> clear = localized(NSSTR("Clear Stories"), buttonDescription);
    Ref<NSString> keep = localized(NSSTR("Keep Stories"), buttonDescription);
    auto alert = make<UIAlertView>(localized(NSSTR("Safe Mode"), NSSTR("Title for safe mode dialog")).get(),
        localized(NSSTR("The application seems to have crashed the last time you ran it. Do you want to clear your on-disk database of saved stories?"),
            NSSTR("Message for safe mode dialog"))
            .get(),
        Id<UIAlertViewDelegate>(this), clear.get(), std::initializer_list<NSString*> { keep.get(), nullptr });
    setAlertView(alert.get());
    alert->show();
}

void HVSafeModeChecker::finish(bool enteredSafeMode)
{
    m_checkingSafeMode = false;
    m_enteredSafeMode = enteredSafeMode;
    std::function<void(bool)> block = std::move(m_finishingBlock);
    m_finishingBlock = nullptr;
    Ref<HVApplicationTerminationTracker> tracker = std::move(m_tracker);
    if (block)
        block(enteredSafeMode);
    if (tracker)
        tracker->startupCompleted();
}

void HVSafeModeChecker::setAlertView(UIAlertView* alertView)
{
    if (alertView == m_alertView.get())
        return;
    if (Ref<UIAlertView> previous = m_alertView) {
        previous->dismissWithClickedButtonIndex(previous->cancelButtonIndex(), false);
        previous->setDelegate(nullptr);
    }
    m_alertView = alertView;
}

void HVSafeModeChecker::alertViewDidDismissWithButtonIndex(UIAlertView* alertView, NSInteger buttonIndex)
{
    Ref<HVSafeModeChecker> protectedThis(this);
    if (m_checkingSafeMode)
        finish(buttonIndex == alertView->cancelButtonIndex());
    setAlertView(nullptr);
}
