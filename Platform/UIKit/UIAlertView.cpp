// UIAlertView.cpp
#include <UIKit/UIAlertView.h>

#include <Foundation/NSThread.h>

#include <cassert>

OBJC_REGISTER_CLASS(UIAlertView)

namespace {

std::vector<Ref<UIAlertView>>& visibleAlerts()
{
    static auto* const alerts = new std::vector<Ref<UIAlertView>>;
    return *alerts;
}

}

UIAlertView::UIAlertView(NSString* title, NSString* message, const Id<UIAlertViewDelegate>& delegate, NSString* cancelButtonTitle,
    std::initializer_list<NSString*> otherButtonTitles)
    : m_title(title ? title->copy() : nullptr)
    , m_message(message ? message->copy() : nullptr)
    , m_delegate(delegate)
{
    if (cancelButtonTitle) {
        m_cancelButtonIndex = 0;
        m_buttonTitles.push_back(cancelButtonTitle->copy());
    }
    for (NSString* buttonTitle : otherButtonTitles) {
        if (!buttonTitle)
            break;
        m_buttonTitles.push_back(buttonTitle->copy());
    }
}

UIAlertView::~UIAlertView() = default;

Ref<NSString> UIAlertView::buttonTitleAtIndex(NSInteger index) const
{
    if (index < 0 || index >= numberOfButtons())
        return nullptr;
    return m_buttonTitles[static_cast<size_t>(index)];
}

void UIAlertView::show()
{
    assert(NSThread::isMainThread() && "alerts are shown on the main thread");
    if (m_visible)
        return;
    m_visible = true;
    visibleAlerts().push_back(Ref<UIAlertView>(this));
}

void UIAlertView::dismissWithClickedButtonIndex(NSInteger buttonIndex, bool)
{
    assert(NSThread::isMainThread() && "alerts are dismissed on the main thread");
    if (!m_visible)
        return;
    Ref<UIAlertView> protectedThis(this);
    m_visible = false;
    std::erase_if(visibleAlerts(), [this](const Ref<UIAlertView>& alert) { return alert.get() == this; });
    Id<UIAlertViewDelegate> delegate = this->delegate();
    if (delegate && buttonIndex >= 0 && buttonIndex < numberOfButtons() && delegate.object()->respondsToSelector(SELECTOR(alertView:clickedButtonAtIndex:)))
        delegate->alertViewClickedButtonAtIndex(this, buttonIndex);
    // The delegate asked again: the first callout may have changed it.
    delegate = this->delegate();
    if (delegate && delegate.object()->respondsToSelector(SELECTOR(alertView:didDismissWithButtonIndex:)))
        delegate->alertViewDidDismissWithButtonIndex(this, buttonIndex);
}

std::vector<Ref<UIAlertView>> UIAlertView::visibleAlertViews()
{
    assert(NSThread::isMainThread() && "alerts live on the main thread");
    return visibleAlerts();
}
