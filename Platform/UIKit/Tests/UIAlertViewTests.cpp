// Alerts: their buttons, the list of visible alerts and the delegate's
// button message.
#include <UIKit/UIAlertView.h>

#include <Testing/Strings.h>

#include <gtest/gtest.h>

namespace {

class ButtonRecorder : public NSObject, public UIAlertViewDelegate {
    OBJC_CLASS(ButtonRecorder, NSObject, UIAlertViewDelegate)
public:
    void alertViewClickedButtonAtIndex(UIAlertView*, NSInteger index) override { clicked.push_back(index); }
    std::vector<NSInteger> clicked;
};

}

OBJC_REGISTER_CLASS(ButtonRecorder)

namespace {

TEST(UIAlertView, ButtonsVisibilityAndTheDelegate)
{
    auto recorder = make<ButtonRecorder>();
    auto alert = make<UIAlertView>(NSSTR("Blocked"), NSSTR("Not now."), Id<UIAlertViewDelegate>(recorder), NSSTR("OK"),
        std::initializer_list<NSString*> { NSSTR("More"), nullptr, NSSTR("Ignored") });
    EXPECT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(str(alert->buttonTitleAtIndex(1)), "More");
    EXPECT_FALSE(alert->buttonTitleAtIndex(2));
    EXPECT_TRUE(UIAlertView::visibleAlertViews().empty());
    alert->show();
    alert->show();
    ASSERT_EQ(UIAlertView::visibleAlertViews().size(), 1u);
    EXPECT_EQ(UIAlertView::visibleAlertViews().front().get(), alert.get());
    alert->dismissWithClickedButtonIndex(1, false);
    EXPECT_FALSE(alert->isVisible());
    EXPECT_TRUE(UIAlertView::visibleAlertViews().empty());
    EXPECT_EQ(recorder->clicked, (std::vector<NSInteger> { 1 }));

    auto plain = make<UIAlertView>(NSSTR("Title"), nullptr, nullptr, nullptr);
    EXPECT_EQ(plain->cancelButtonIndex(), -1);
    EXPECT_EQ(plain->numberOfButtons(), 0);
}

} // namespace
