#include <HVAnalyticsLocalStorage/HVAnalyticsJavaScriptEvaluator.h>

#include <HVBase/HVAssert.h>

#include <Foundation/NSThread.h>
#include <Foundation/NSURL.h>

OBJC_REGISTER_CLASS(HVAnalyticsJavaScriptEvaluator)

HVAnalyticsJavaScriptEvaluator::~HVAnalyticsJavaScriptEvaluator()
{
    if (m_webView)
        m_webView->setDelegate(nullptr);
}

void HVAnalyticsJavaScriptEvaluator::setJavaScriptToEvaluate(NSString* javaScript)
{
    m_javaScriptToEvaluate = javaScript ? javaScript->copy() : nullptr;
}

void HVAnalyticsJavaScriptEvaluator::loadHTMLString(NSString* html, NSURL* baseURL, NSString* javaScript)
{
    HVAssertMainThread();
    HVAssert(html, "An HTML string must be provided.");
    HVAssert(baseURL, "A base URL must be provided.");
    HVAssert(javaScript, "JavaScript to evaluate must be provided.");
    HVAssert(!m_javaScriptToEvaluate, "Already evaluating JavaScript. Call -stop before calling this method again.");
    setJavaScriptToEvaluate(javaScript);
    if (m_webView)
        m_webView->setDelegate(nullptr);
    m_webView = make<UIWebView>(CGRectZero);
    m_webView->setDelegate(Id<UIWebViewDelegate>(this));
    m_webView->loadHTMLString(html, baseURL);
}

void HVAnalyticsJavaScriptEvaluator::webViewDidFinishLoad(UIWebView* webView)
{
    HVAssertMainThread();
    HVAssert(webView == m_webView.get(), "Unexpected webview callback.");
    // A callback of a web view this evaluator let go of answers nothing.
    if (webView != m_webView.get())
        return;
    Ref<HVAnalyticsJavaScriptEvaluator> protectedThis(this);
    Ref<NSString> response = webView->stringByEvaluatingJavaScriptFromString(m_javaScriptToEvaluate.get());
    if (Id<HVAnalyticsJavaScriptEvaluatorDelegate> delegate = this->delegate())
        delegate->javaScriptEvaluatorDidSucceedWithResponse(this, response.get());
}

void HVAnalyticsJavaScriptEvaluator::webViewDidFailLoadWithError(UIWebView* webView, NSError* error)
{
    HVAssertMainThread();
    HVAssert(webView == m_webView.get(), "Unexpected webview callback.");
    if (webView != m_webView.get())
        return;
    Ref<HVAnalyticsJavaScriptEvaluator> protectedThis(this);
    if (Id<HVAnalyticsJavaScriptEvaluatorDelegate> delegate = this->delegate())
        delegate->javaScriptEvaluatorDidFailWithError(this, error);
}

void HVAnalyticsJavaScriptEvaluator::stop()
{
    HVAssertMainThread();
    HVAssert(m_webView, "Call -loadHTMLString:baseURL:thenEvaluateJS: before calling this method.");
    if (m_webView) {
        m_webView->setDelegate(nullptr);
        m_webView->stopLoading();
    }
    m_webView = nullptr;
    m_javaScriptToEvaluate = nullptr;
}
