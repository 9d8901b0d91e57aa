// UIWebView.h: the platform's web view, over a real browser engine running
// off-screen (docs/UI.md, "Web views").
//
// A web view loads requests, HTML strings and data, tells its delegate
// about each navigation (should-start, did-start, did-finish, did-fail) from
// the main run loop, answers scripts synchronously and shows the page's
// pixels as its layer's contents. The engine's own loop is served from the
// main run loop, so pages progress while that loop runs. Main thread only;
// a web view whose last reference goes elsewhere is destroyed on the main
// thread.
#pragma once

#include <UIKit/UIView.h>

#include <memory>

class NSData;
class NSError;
class NSURL;
class NSURLRequest;
class UIScrollView;
class UIWebView;

enum UIWebViewNavigationType : NSInteger {
    UIWebViewNavigationTypeLinkClicked = 0,
    UIWebViewNavigationTypeFormSubmitted = 1,
    UIWebViewNavigationTypeBackForward = 2,
    UIWebViewNavigationTypeReload = 3,
    UIWebViewNavigationTypeFormResubmitted = 4,
    UIWebViewNavigationTypeOther = 5,
};

enum UIDataDetectorTypes : NSUInteger {
    UIDataDetectorTypePhoneNumber = 1 << 0,
    UIDataDetectorTypeLink = 1 << 1,
    UIDataDetectorTypeAddress = 1 << 2,
    UIDataDetectorTypeCalendarEvent = 1 << 3,
    UIDataDetectorTypeNone = 0,
    UIDataDetectorTypeAll = NSUIntegerMax,
};

class UIWebViewDelegate {
    OBJC_PROTOCOL(UIWebViewDelegate)
public:
    virtual ~UIWebViewDelegate() = default;
    virtual bool webViewShouldStartLoadWithRequest(UIWebView*, NSURLRequest*, UIWebViewNavigationType) { return true; }
    virtual void webViewDidStartLoad(UIWebView*) { }
    virtual void webViewDidFinishLoad(UIWebView*) { }
    virtual void webViewDidFailLoadWithError(UIWebView*, NSError*) { }
};
OBJC_METHOD_SELECTORS(UIWebViewDelegate,
    (webViewShouldStartLoadWithRequest, "webView:shouldStartLoadWithRequest:navigationType:"),
    (webViewDidStartLoad, "webViewDidStartLoad:"),
    (webViewDidFinishLoad, "webViewDidFinishLoad:"),
    (webViewDidFailLoadWithError, "webView:didFailLoadWithError:"))

class UIWebView : public UIView {
    OBJC_CLASS(UIWebView, UIView)
public:
    UIWebView()
        : UIWebView(CGRectZero)
    {
    }
    explicit UIWebView(CGRect frame);
    ~UIWebView() override;

    Id<UIWebViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Id<UIWebViewDelegate>& delegate) { m_delegate = WeakId<UIWebViewDelegate>(delegate); }

    // The main frame's request: of the page being loaded from did-start on,
    // of the page shown (after redirects) from did-finish on; nil before the
    // first load. An HTML string or data load reports its base URL.
    NSURLRequest* request() const { return m_request.get(); }
    UIScrollView* scrollView() const { return m_scrollView.get(); }

    void loadRequest(NSURLRequest* request);
    // A nil base URL loads the page as "about:blank".
    void loadHTMLString(NSString* string, NSURL* baseURL);
    void loadData(NSData* data, NSString* MIMEType, NSString* textEncodingName, NSURL* baseURL);

    bool isLoading() const { return m_isLoading; }
    bool canGoBack() const;
    bool canGoForward() const;
    void stopLoading();
    void reload();
    void goBack();
    void goForward();

    // Runs the script in the page and answers its value as text: strings as
    // they are, numbers and booleans as the script language writes them,
    // anything else (objects, null, undefined) as the empty string. A script
    // that throws, a page that cannot run scripts, or a script still
    // running after the time limit answers the empty string; a script that
    // runs past the limit costs the page (the engine cannot interrupt it).
    Ref<NSString> stringByEvaluatingJavaScriptFromString(NSString* script);

    // Kept and reported; the engine has no data detectors.
    UIDataDetectorTypes dataDetectorTypes() const { return m_dataDetectorTypes; }
    void setDataDetectorTypes(UIDataDetectorTypes types) { m_dataDetectorTypes = types; }
    bool scalesPageToFit() const { return m_scalesPageToFit; }
    void setScalesPageToFit(bool scales) { m_scalesPageToFit = scales; }

    // Draws the page as it is now into the layer's contents (the web view
    // does so by itself after every finished load and whenever the page
    // paints); false when the engine gave no picture within the time limit.
    bool updateSnapshot();

    // The engine's version ("2.50.6"): on the platform the web view comes
    // with the system, so this is part of what the system's build stands for.
    static Ref<NSString> engineVersion();

    // How long a script may run before stringByEvaluatingJavaScriptFromString
    // gives up, in seconds.
    static constexpr double kScriptTimeLimit = 10.0;

    void layoutSubviews() override;
    void release() const override;

    struct Engine;

private:
    friend struct Engine;
    void loadDidStart(NSURLRequest* request);
    void loadDidFinish(NSURLRequest* request);
    void loadDidFail(NSError* error);

    std::unique_ptr<Engine> m_engine;
    WeakId<UIWebViewDelegate> m_delegate;
    Ref<NSURLRequest> m_request;
    Ref<UIScrollView> m_scrollView;
    bool m_isLoading { false };
    bool m_loadFailed { false };
    UIDataDetectorTypes m_dataDetectorTypes { UIDataDetectorTypeNone };
    bool m_scalesPageToFit { false };
};
