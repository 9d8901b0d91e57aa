// HVSafeModeChecker.h: decides at start-up whether the application enters
// safe mode: when the previous starts timed out or crashed at least as often
// as the threshold, optionally after asking the user whether to clear the
// saved stories. It starts the termination tracking of this process.
// Main thread.
#pragma once

#include <UIKit/UIAlertView.h>

#include <functional>

class HVApplicationTerminationTracker;
class HVExceptionHandler;

class HVSafeModeChecker : public NSObject, public UIAlertViewDelegate {
    OBJC_CLASS(HVSafeModeChecker, NSObject, UIAlertViewDelegate)
public:
    explicit HVSafeModeChecker(HVExceptionHandler* exceptionHandler);
    ~HVSafeModeChecker() override;

    // The block hears whether safe mode was entered (a nil block is not
    // called).
    void checkSafeModeWithCrashThreshold(uint32_t threshold, bool showDialog, std::function<void(bool)> completionBlock);

    bool isCheckingSafeMode() const { return m_checkingSafeMode; }
    bool enteredSafeMode() const { return m_enteredSafeMode; }

    UIAlertView* alertView() const { return m_alertView.get(); }
    // Dismisses the current alert (with its cancel button, not animated)
    // before keeping another.
    void setAlertView(UIAlertView* alertView);

    void alertViewDidDismissWithButtonIndex(UIAlertView* alertView, NSInteger buttonIndex) override;

private:
    void finish(bool enteredSafeMode);

    std::function<void(bool)> m_finishingBlock;
    const Ref<HVExceptionHandler> m_exceptionHandler;
    bool m_checkingSafeMode { false };
    bool m_enteredSafeMode { false };
    Ref<UIAlertView> m_alertView;
    Ref<HVApplicationTerminationTracker> m_tracker;
};
