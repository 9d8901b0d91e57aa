// InterfaceHost.h: an interface test's screen: a view controller in a key
// window the size of the screen, on the manual media clock.
//
//   Testing::InterfaceHost host(make<MyController>());
//   Testing::TouchSynthesizer finger(host);
//   finger.tap(host.viewWithAccessibilityLabel(NSSTR("Send")));
//   host.advance(0.3);                       // animations, timers, frames
//   host.writePNG(NSSTR("/tmp/screen.png")); // what the screen shows
//
// While a host lives, the clocks stand still but for advance(), which moves
// them a frame (1/60 s) at a time and lets what became due run on the main
// run loop after each frame, so display links, animation events and timers
// happen in order at their frames. The run loop runs in the mode the
// application's events call for (UITrackingRunLoopMode while a scroll view
// tracks). Main thread only; one host at a time.
#pragma once

#include <Testing/ManualClock.h>

#include <CoreGraphics/CGImage.h>
#include <ObjC/Ref.h>

class NSString;
class UIView;
class UIViewController;
class UIWindow;

namespace Testing {

class InterfaceHost {
public:
    // Shows the controller's view (a plain controller when null) in a new
    // key window and commits the first transaction.
    explicit InterfaceHost(UIViewController* controller = nullptr);
    ~InterfaceHost();
    InterfaceHost(const InterfaceHost&) = delete;
    InterfaceHost& operator=(const InterfaceHost&) = delete;

    UIWindow* window() const { return m_window.get(); }
    UIViewController* controller() const { return m_controller.get(); }

    // Moves the clocks on by `seconds`, frame by frame, letting due work
    // run and committing the transaction after each frame.
    void advance(CFTimeInterval seconds);
    // Lets what is due now run (without moving the clocks) and commits.
    void settle();

    // The first view (depth first, in subview order) whose accessibility
    // label is `label`; nil when none.
    Ref<UIView> viewWithAccessibilityLabel(NSString* label) const;

    // What the screen shows now (the presentation tree) at the screen's
    // scale, and the same written as a PNG file.
    Ref<CGImage> render() const;
    bool writePNG(NSString* path) const;

private:
    ManualClock m_clock;
    Ref<UIViewController> m_controller;
    Ref<UIWindow> m_window;
};

}
