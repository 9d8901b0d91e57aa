// HVAnalyticsJavaScriptEvaluator.h: loads an HTML string into a new
// off-screen web view, runs a script once the page has loaded and tells its
// delegate the script's answer, or the load's failure. Main thread only.
#pragma once

#include <WebKit/UIWebView.h>

class HVAnalyticsJavaScriptEvaluator;
class NSError;
class NSURL;

class HVAnalyticsJavaScriptEvaluatorDelegate {
    OBJC_PROTOCOL(HVAnalyticsJavaScriptEvaluatorDelegate)
public:
    virtual ~HVAnalyticsJavaScriptEvaluatorDelegate() = default;
    virtual void javaScriptEvaluatorDidSucceedWithResponse(HVAnalyticsJavaScriptEvaluator* evaluator, NSString* response) = 0;
    virtual void javaScriptEvaluatorDidFailWithError(HVAnalyticsJavaScriptEvaluator* evaluator, NSError* error) = 0;
};

class HVAnalyticsJavaScriptEvaluator : public NSObject, public UIWebViewDelegate {
    OBJC_CLASS(HVAnalyticsJavaScriptEvaluator, NSObject, UIWebViewDelegate)
public:
    HVAnalyticsJavaScriptEvaluator() = default;
    ~HVAnalyticsJavaScriptEvaluator() override;

    // loadHTMLString:baseURL:thenEvaluateJS:
    void loadHTMLString(NSString* html, NSURL* baseURL, NSString* javaScript);
    // Ends the evaluation under way, so that a new load may follow.
    void stop();

    void webViewDidFinishLoad(UIWebView* webView) override;
    void webViewDidFailLoadWithError(UIWebView* webView, NSError* error) override;

    // Not retained.
    Id<HVAnalyticsJavaScriptEvaluatorDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Id<HVAnalyticsJavaScriptEvaluatorDelegate>& delegate) { m_delegate = WeakId<HVAnalyticsJavaScriptEvaluatorDelegate>(delegate); }
    // Set while an evaluation is under way.
    NSString* javaScriptToEvaluate() const { return m_javaScriptToEvaluate.get(); }
    void setJavaScriptToEvaluate(NSString* javaScript);
    // Made for each load; dropped by stop.
    UIWebView* webView() const { return m_webView.get(); }
    void setWebView(UIWebView* webView) { m_webView = webView; }

private:
    WeakId<HVAnalyticsJavaScriptEvaluatorDelegate> m_delegate;
    Ref<NSString> m_javaScriptToEvaluate;
    Ref<UIWebView> m_webView;
};
