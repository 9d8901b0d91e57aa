// UIAlertView.h: the system alert, as far as the system shows one: a
// title, a message and buttons, shown and dismissed on the main thread.
//
// There is no screen to draw it on: a shown alert joins the list of
// visible alerts (visibleAlertViews), which tests read, and leaves it when
// it is dismissed. Main thread only.
#pragma once

#include <UIKit/UIView.h>

#include <initializer_list>
#include <vector>

class UIAlertView;

class UIAlertViewDelegate {
    OBJC_PROTOCOL(UIAlertViewDelegate, NSObjectProtocol)
public:
    virtual ~UIAlertViewDelegate() = default;
    // alertView:clickedButtonAtIndex:
    virtual void alertViewClickedButtonAtIndex(UIAlertView* alertView, NSInteger buttonIndex) { }
    // alertView:didDismissWithButtonIndex:, once the alert has gone.
    virtual void alertViewDidDismissWithButtonIndex(UIAlertView* alertView, NSInteger buttonIndex) { }
};
OBJC_METHOD_SELECTORS(UIAlertViewDelegate, (alertViewClickedButtonAtIndex, "alertView:clickedButtonAtIndex:"),
    (alertViewDidDismissWithButtonIndex, "alertView:didDismissWithButtonIndex:"))

class UIAlertView : public UIView {
    OBJC_CLASS(UIAlertView, UIView)
public:
    // initWithTitle:message:delegate:cancelButtonTitle:otherButtonTitles:
    // — the cancel button, when given, is button 0; the other titles end at
    // the first nil.
    UIAlertView(NSString* title, NSString* message, const Id<UIAlertViewDelegate>& delegate, NSString* cancelButtonTitle,
        std::initializer_list<NSString*> otherButtonTitles = {});
    ~UIAlertView() override;

    NSString* title() const { return m_title.get(); }
    NSString* message() const { return m_message.get(); }
    Id<UIAlertViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Id<UIAlertViewDelegate>& delegate) { m_delegate = WeakId<UIAlertViewDelegate>(delegate); }
    NSInteger numberOfButtons() const { return static_cast<NSInteger>(m_buttonTitles.size()); }
    // Nil past the end.
    Ref<NSString> buttonTitleAtIndex(NSInteger index) const;
    // -1 without a cancel button.
    NSInteger cancelButtonIndex() const { return m_cancelButtonIndex; }
    bool isVisible() const { return m_visible; }

    void show();
    // dismissWithClickedButtonIndex:animated: — the delegate hears of the
    // button (alertView:clickedButtonAtIndex:) when it is a button, then of
    // the dismissal (alertView:didDismissWithButtonIndex:).
    void dismissWithClickedButtonIndex(NSInteger buttonIndex, bool animated);

    // The alerts shown and not dismissed, oldest first.
    static std::vector<Ref<UIAlertView>> visibleAlertViews();

private:
    Ref<NSString> m_title;
    Ref<NSString> m_message;
    WeakId<UIAlertViewDelegate> m_delegate;
    std::vector<Ref<NSString>> m_buttonTitles;
    NSInteger m_cancelButtonIndex { -1 };
    bool m_visible { false };
};
