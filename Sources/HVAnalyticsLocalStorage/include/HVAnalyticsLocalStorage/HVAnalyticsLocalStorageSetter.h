// HVAnalyticsLocalStorageSetter.h: writes the device id into the local
// storage that the web views keep for the mobile web host, so that its pages
// report the same device id as the application's analytics. It loads a small
// page from the application's resources ("HVAnalytics.bundle/
// localStorageSetter", types "html" and "js") with the mobile web base URL
// into an off-screen web view and runs its setter function there; it does
// nothing when the web views' local-storage file of that host exists.
//
// Started from any thread; the evaluator, its callbacks and stop run on the
// main thread; the completion block always runs on the main queue.
#pragma once

#include <HVAnalyticsLocalStorage/HVAnalyticsJavaScriptEvaluator.h>

#include <ObjC/Lock.h>

#include <functional>

// The text of the bundle resource "HVAnalytics.bundle/localStorageSetter"
// of the type ("html" or "js"), read as ASCII; the empty string when it is
// missing or unreadable.
Ref<NSString> HVAnalyticsLocalStorageSetterResource(NSString* type);

class HVAnalyticsLocalStorageSetter : public NSObject, public HVAnalyticsJavaScriptEvaluatorDelegate {
    OBJC_CLASS(HVAnalyticsLocalStorageSetter, NSObject, HVAnalyticsJavaScriptEvaluatorDelegate)
public:
    // init: with a new evaluator.
    HVAnalyticsLocalStorageSetter();
    // initWithJavaScriptEvaluator:
    explicit HVAnalyticsLocalStorageSetter(Ref<HVAnalyticsJavaScriptEvaluator> javaScriptEvaluator);
    ~HVAnalyticsLocalStorageSetter() override;

    // startWithDeviceID:completionBlock:
    void startWithDeviceID(NSString* deviceID, std::function<void()> completionBlock) EXCLUDES(m_lock);
    // Detaches from the evaluator and forgets the completion block, so that
    // the setter may be started again. Main thread only.
    void stop() EXCLUDES(m_lock);

    Ref<NSString> _localStorageFilePath() const;
    bool localStorageExistsOnDisk() const;
    // _injectDeviceID:usingHTML:baseURL:evaluatingJS: (main thread).
    void _injectDeviceID(NSString* deviceID, NSString* html, NSURL* baseURL, NSString* javaScript);
    void _onJavaScriptEvaluationComplete() EXCLUDES(m_lock);

    void javaScriptEvaluatorDidSucceedWithResponse(HVAnalyticsJavaScriptEvaluator* evaluator, NSString* response) override;
    void javaScriptEvaluatorDidFailWithError(HVAnalyticsJavaScriptEvaluator* evaluator, NSError* error) override;

    bool startedJavaScriptEvaluator() const { return m_startedJavaScriptEvaluator; }
    HVAnalyticsJavaScriptEvaluator* javaScriptEvaluator() const { return m_javaScriptEvaluator.get(); }

private:
    // Main thread.
    bool m_startedJavaScriptEvaluator { false };
    Ref<HVAnalyticsJavaScriptEvaluator> m_javaScriptEvaluator;
    // Set by start on any thread, used on the main thread.
    mutable Lock m_lock;
    std::function<void()> m_startCompletionBlock GUARDED_BY(m_lock);
};
