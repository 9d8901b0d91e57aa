#include <WebKit/UIWebView.h>

#include "WebEngine.h"

#include <CoreGraphics/CGImage.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSPathUtilities.h>
#include <Foundation/NSThread.h>
#include <Foundation/NSURLProtectionSpace.h>
#include <Foundation/NSURL.h>
#include <Foundation/NSURLRequest.h>
#include <Foundation/NSUserDefaults.h>
#include <QuartzCore/CALayer.h>
#include <UIKit/UIScreen.h>
#include <UIKit/UIScrollView.h>
#include <dispatch/queue.h>

#include <webkit2/webkit2.h>

#include <cassert>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

OBJC_REGISTER_CLASS(UIWebView)

namespace {

std::string utf8(NSString* string)
{
    return string ? string->UTF8String() : std::string();
}

// The caches directory of the moment, where the engine keeps the pages'
// local storage under the platform's file names.
std::string cachesDirectory()
{
    Ref<NSArray> paths = NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true);
    std::string path = paths && paths->count() ? utf8(cast<NSString>(paths->objectAtIndex(0))) : std::string("/tmp");
    std::error_code ignored;
    std::filesystem::create_directories(path, ignored);
    return path;
}

// The platform's URL loading codes for the engine's failures.
NSInteger URLErrorCode(const GError* error)
{
    if (error->domain == WEBKIT_NETWORK_ERROR) {
        switch (error->code) {
        case WEBKIT_NETWORK_ERROR_CANCELLED:
            return NSURLErrorCancelled;
        case WEBKIT_NETWORK_ERROR_TRANSPORT:
            return NSURLErrorCannotConnectToHost;
        case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL:
            return NSURLErrorUnsupportedURL;
        case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST:
            return NSURLErrorFileDoesNotExist;
        default:
            return NSURLErrorUnknown;
        }
    }
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_CANCELLED:
            return NSURLErrorCancelled;
        case G_IO_ERROR_CONNECTION_REFUSED:
        case G_IO_ERROR_HOST_UNREACHABLE:
            return NSURLErrorCannotConnectToHost;
        case G_IO_ERROR_NETWORK_UNREACHABLE:
            return NSURLErrorNotConnectedToInternet;
        case G_IO_ERROR_TIMED_OUT:
            return NSURLErrorTimedOut;
        case G_IO_ERROR_CONNECTION_CLOSED:
            return NSURLErrorNetworkConnectionLost;
        default:
            return NSURLErrorUnknown;
        }
    }
    if (error->domain == G_RESOLVER_ERROR)
        return NSURLErrorCannotFindHost;
    return NSURLErrorUnknown;
}

Ref<NSError> URLError(NSInteger code, const char* message, const char* failingURL)
{
    Ref<NSMutableDictionary> userInfo = NSMutableDictionary::dictionary();
    userInfo->setObject(NSString::stringWithUTF8String(message ? message : ""), NSLocalizedDescriptionKey);
    if (failingURL) {
        if (Ref<NSURL> url = NSURL::URLWithString(NSString::stringWithUTF8String(failingURL)))
            userInfo->setObject(url, NSURLErrorKey);
    }
    return NSError::errorWithDomain(NSURLErrorDomain, code, userInfo);
}

Ref<NSURLRequest> requestFromURI(const char* uri)
{
    Ref<NSURL> url = uri ? NSURL::URLWithString(NSString::stringWithUTF8String(uri)) : nullptr;
    return make<NSURLRequest>(url.get());
}

void runOnMain(std::function<void()> block)
{
    dispatch_async(dispatch_get_main_queue(), std::move(block));
}

} // namespace

// The engine's view in its off-screen window, and the handlers of its
// signals. The handlers run while the engine's loop is served; they only
// record and queue: the delegate hears of each event from the main queue,
// never from inside the engine.
struct UIWebView::Engine {
    explicit Engine(UIWebView* owner);
    ~Engine();

    void resize(CGSize size);

    static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
    static void loadChanged(WebKitWebView*, WebKitLoadEvent, gpointer);
    static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer);
    static gboolean loadFailedWithTLSErrors(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags, gpointer);
    static gboolean windowDamaged(GtkWidget*, GdkEvent*, gpointer);
    static gboolean scriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer) { return TRUE; }
    void requestSnapshot();

    Weak<UIWebView> owner;
    WebKitWebContext* context { nullptr };
    // Finishes of loads refused for their certificate and loaded again once
    // the trust store accepted it: not the delegate's business.
    int ignoredFinishes { 0 };
    std::string reloadingURI;
    // A picture of the page is on its way; the page painted again since.
    bool snapshotPending { false };
    bool damagedSinceRequest { false };
    GtkWidget* window { nullptr };
    WebKitWebView* view { nullptr };
    GCancellable* cancellable { nullptr };
};

UIWebView::Engine::Engine(UIWebView* webView)
    : owner(webView)
{
    if (!WebEngine::start())
        return;
    context = WebEngine::contextForCachesDirectory(cachesDirectory());
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_javascript(settings, TRUE);
    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
    g_object_unref(settings);
    window = gtk_offscreen_window_new();
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    cancellable = g_cancellable_new();
    g_signal_connect(view, "decide-policy", G_CALLBACK(decidePolicy), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(loadChanged), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(loadFailed), this);
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(loadFailedWithTLSErrors), this);
    g_signal_connect(window, "damage-event", G_CALLBACK(windowDamaged), this);
    // Nobody can answer a page's alert, confirm or prompt here: each is
    // dismissed at once (confirm answers false, prompt null) instead of
    // holding the page's script.
    g_signal_connect(view, "script-dialog", G_CALLBACK(scriptDialog), this);
    resize(webView->bounds().size);
    gtk_widget_show_all(window);
    // The engine's own setting refuses the application's agent (a bracketed
    // list is no product token), so the page's process applies it
    // (WebProcess/UIWebViewPageExtension.cpp); this message reaches it
    // before any load.
    if (Ref<NSString> userAgent = NSUserDefaults::standardUserDefaults()->stringForKey(NSSTR("UserAgent"))) {
        WebKitUserMessage* message = webkit_user_message_new("trellion.user-agent", g_variant_new_string(userAgent->UTF8String()));
        webkit_web_view_send_message_to_page(view, message, nullptr, nullptr, nullptr);
    }
}

UIWebView::Engine::~Engine()
{
    if (!view)
        return;
    g_cancellable_cancel(cancellable);
    g_object_unref(cancellable);
    g_signal_handlers_disconnect_by_data(view, this);
    g_signal_handlers_disconnect_by_data(window, this);
    webkit_web_view_stop_loading(view);
    gtk_widget_destroy(window);
}

void UIWebView::Engine::resize(CGSize size)
{
    if (!view)
        return;
    // The page lays out in points and draws at the screen's scale.
    double scale = UIScreen::mainScreen()->scale();
    int width = std::max(1, static_cast<int>(std::lround(size.width * scale)));
    int height = std::max(1, static_cast<int>(std::lround(size.height * scale)));
    webkit_web_view_set_zoom_level(view, scale);
    gtk_widget_set_size_request(GTK_WIDGET(view), width, height);
    gtk_window_resize(GTK_WINDOW(window), width, height);
}

gboolean UIWebView::Engine::decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    auto* engine = static_cast<Engine*>(data);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // The delegate allowed this load before its certificate was checked.
    if (uri && !engine->reloadingURI.empty() && engine->reloadingURI == uri) {
        engine->reloadingURI.clear();
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    Ref<NSURLRequest> request = requestFromURI(uri);
    // The engine's navigation types are numbered as the platform's.
    auto navigationType = static_cast<UIWebViewNavigationType>(webkit_navigation_action_get_navigation_type(action));
    g_object_ref(decision);
    runOnMain([owner = engine->owner, decision, request, navigationType] {
        bool allowed = false;
        if (Ref<UIWebView> webView = owner.lock()) {
            allowed = true;
            if (Id<UIWebViewDelegate> delegate = webView->delegate()) {
                if (delegate.object()->respondsToSelector(SELECTOR(webView:shouldStartLoadWithRequest:navigationType:)))
                    allowed = delegate->webViewShouldStartLoadWithRequest(webView.get(), request.get(), navigationType);
            }
        }
        if (allowed)
            webkit_policy_decision_use(decision);
        else
            webkit_policy_decision_ignore(decision);
        g_object_unref(decision);
    });
    return TRUE;
}

void UIWebView::Engine::loadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
{
    auto* engine = static_cast<Engine*>(data);
    // These events are the main frame's; its address is the view's request.
    if (event == WEBKIT_LOAD_STARTED) {
        runOnMain([owner = engine->owner, request = requestFromURI(webkit_web_view_get_uri(view))] {
            if (Ref<UIWebView> webView = owner.lock())
                webView->loadDidStart(request.get());
        });
    } else if (event == WEBKIT_LOAD_FINISHED) {
        if (engine->ignoredFinishes > 0) {
            --engine->ignoredFinishes;
            return;
        }
        runOnMain([owner = engine->owner, request = requestFromURI(webkit_web_view_get_uri(view))] {
            if (Ref<UIWebView> webView = owner.lock())
                webView->loadDidFinish(request.get());
        });
    }
}

gboolean UIWebView::Engine::loadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data)
{
    // A navigation the delegate refused is not a failure.
    if (error->domain == WEBKIT_POLICY_ERROR)
        return TRUE;
    auto* engine = static_cast<Engine*>(data);
    Ref<NSError> failure = URLError(URLErrorCode(error), error->message, uri);
    runOnMain([owner = engine->owner, failure] {
        if (Ref<UIWebView> webView = owner.lock())
            webView->loadDidFail(failure.get());
    });
    return TRUE;
}

// The engine checks certificates against the system's store; the platform's
// web view trusts what the platform's trust store trusts (which a
// configured server's authority joins), so a refused certificate is
// evaluated there once more, and the page loaded again when it passes.
gboolean UIWebView::Engine::loadFailedWithTLSErrors(WebKitWebView* view, gchar* uri, GTlsCertificate* certificate, GTlsCertificateFlags, gpointer data)
{
    auto* engine = static_cast<Engine*>(data);
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    std::string host = parsed && g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
    if (parsed)
        g_uri_unref(parsed);
    std::vector<std::string> chain;
    for (GTlsCertificate* link = certificate; link; link = g_tls_certificate_get_issuer(link)) {
        GByteArray* der = nullptr;
        g_object_get(link, "certificate", &der, nullptr);
        if (!der)
            break;
        chain.emplace_back(reinterpret_cast<const char*>(der->data), der->len);
        g_byte_array_unref(der);
    }
    NSInteger code = chain.empty() || host.empty() ? NSURLErrorServerCertificateUntrusted : SecTrust::evaluateChain(chain, host);
    if (!code) {
        webkit_web_context_allow_tls_certificate_for_host(engine->context, certificate, host.c_str());
        ++engine->ignoredFinishes;
        engine->reloadingURI = uri;
        webkit_web_view_load_uri(view, uri);
        return TRUE;
    }
    Ref<NSError> failure = URLError(code, "The certificate for this server is invalid.", uri);
    runOnMain([owner = engine->owner, failure] {
        if (Ref<UIWebView> webView = owner.lock())
            webView->loadDidFail(failure.get());
    });
    return TRUE;
}

UIWebView::UIWebView(CGRect frame)
    : UIView(frame)
{
    assert(NSThread::isMainThread() && "web views live on the main thread");
    m_scrollView = make<UIScrollView>(CGRectMake(0, 0, frame.size.width, frame.size.height));
    addSubview(m_scrollView.get());
    m_engine = std::make_unique<Engine>(this);
}

UIWebView::~UIWebView() = default;

void UIWebView::release() const
{
    if (!dropReference())
        return;
    // The engine's view and window belong to the main thread.
    if (NSThread::isMainThread()) {
        objc_destroyObject(this);
        return;
    }
    dispatch_async(dispatch_get_main_queue(), [this] { objc_destroyObject(this); });
}

Ref<NSString> UIWebView::engineVersion()
{
    return NSString::stringWithFormat("%u.%u.%u", webkit_get_major_version(), webkit_get_minor_version(), webkit_get_micro_version());
}

void UIWebView::layoutSubviews()
{
    UIView::layoutSubviews();
    m_scrollView->setFrame(bounds());
    m_engine->resize(bounds().size);
}

void UIWebView::loadRequest(NSURLRequest* request)
{
    assert(NSThread::isMainThread() && "web views live on the main thread");
    if (!m_engine->view || !request || !request->URL()) {
        Ref<NSError> failure = URLError(NSURLErrorBadURL, "The web view cannot load this request.", nullptr);
        runOnMain([weakSelf = Weak<UIWebView>(this), failure] {
            if (Ref<UIWebView> self = weakSelf.lock())
                self->loadDidFail(failure.get());
        });
        return;
    }
    WebKitURIRequest* engineRequest = webkit_uri_request_new(request->URL()->absoluteString()->UTF8String());
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(engineRequest)) {
        Ref<NSDictionary> fields = request->allHTTPHeaderFields();
        if (fields) {
            fields->enumerateKeysAndObjectsUsingBlock([&](NSObject* key, NSObject* value, bool*) {
                auto* name = dyn_cast<NSString>(key);
                auto* text = dyn_cast<NSString>(value);
                if (name && text)
                    soup_message_headers_replace(headers, name->UTF8String(), text->UTF8String());
            });
        }
    }
    webkit_web_view_load_request(m_engine->view, engineRequest);
    g_object_unref(engineRequest);
}

void UIWebView::loadHTMLString(NSString* string, NSURL* baseURL)
{
    assert(NSThread::isMainThread() && "web views live on the main thread");
    Ref<NSData> data = string ? string->dataUsingEncoding(NSUTF8StringEncoding) : NSData::data();
    loadData(data.get(), NSSTR("text/html"), NSSTR("utf-8"), baseURL);
}

void UIWebView::loadData(NSData* data, NSString* MIMEType, NSString* textEncodingName, NSURL* baseURL)
{
    assert(NSThread::isMainThread() && "web views live on the main thread");
    if (!m_engine->view) {
        Ref<NSError> failure = URLError(NSURLErrorUnknown, "The web engine has no display.", nullptr);
        runOnMain([weakSelf = Weak<UIWebView>(this), failure] {
            if (Ref<UIWebView> self = weakSelf.lock())
                self->loadDidFail(failure.get());
        });
        return;
    }
    std::string base = baseURL ? utf8(baseURL->absoluteString().get()) : std::string("about:blank");
    if (!data || !data->length()) {
        // The engine refuses empty data; the platform shows an empty page.
        webkit_web_view_load_html(m_engine->view, "", base.c_str());
        return;
    }
    GBytes* bytes = g_bytes_new(data->bytes(), data->length());
    webkit_web_view_load_bytes(m_engine->view, bytes, MIMEType ? MIMEType->UTF8String() : "text/html",
        textEncodingName ? textEncodingName->UTF8String() : nullptr, base.c_str());
    g_bytes_unref(bytes);
}

bool UIWebView::canGoBack() const
{
    return m_engine->view && webkit_web_view_can_go_back(m_engine->view);
}

bool UIWebView::canGoForward() const
{
    return m_engine->view && webkit_web_view_can_go_forward(m_engine->view);
}

void UIWebView::stopLoading()
{
    assert(NSThread::isMainThread() && "web views live on the main thread");
    if (m_engine->view)
        webkit_web_view_stop_loading(m_engine->view);
}

void UIWebView::reload()
{
    assert(NSThread::isMainThread() && "web views live on the main thread");
    if (m_engine->view)
        webkit_web_view_reload(m_engine->view);
}

void UIWebView::goBack()
{
    assert(NSThread::isMainThread() && "web views live on the main thread");
    if (canGoBack())
        webkit_web_view_go_back(m_engine->view);
}

void UIWebView::goForward()
{
    assert(NSThread::isMainThread() && "web views live on the main thread");
    if (canGoForward())
        webkit_web_view_go_forward(m_engine->view);
}

namespace {

// What one evaluation answered; shared with the engine's callback, which
// may come after the caller stopped waiting.
struct Evaluation {
    bool finished { false };
    std::string result;
};

void evaluationFinished(GObject* source, GAsyncResult* asyncResult, gpointer data)
{
    std::unique_ptr<std::shared_ptr<Evaluation>> evaluation(static_cast<std::shared_ptr<Evaluation>*>(data));
    GError* error = nullptr;
    WebKitUserMessage* reply = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), asyncResult, &error);
    if (reply) {
        GVariant* parameters = webkit_user_message_get_parameters(reply);
        if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING))
            (*evaluation)->result = g_variant_get_string(parameters, nullptr);
        g_object_unref(reply);
    }
    if (error)
        g_error_free(error);
    (*evaluation)->finished = true;
}

} // namespace

Ref<NSString> UIWebView::stringByEvaluatingJavaScriptFromString(NSString* script)
{
    assert(NSThread::isMainThread() && "web views live on the main thread");
    if (!m_engine->view || !script)
        return NSString::string();
    auto evaluation = std::make_shared<Evaluation>();
    std::string text = utf8(script);
    // The page's process runs the script and answers with its text
    // (WebProcess/UIWebViewPageExtension.cpp), so no script engine runs in
    // this process.
    WebKitUserMessage* message = webkit_user_message_new("trellion.evaluate", g_variant_new_string(text.c_str()));
    webkit_web_view_send_message_to_page(m_engine->view, message, nullptr, evaluationFinished, new std::shared_ptr<Evaluation>(evaluation));
    if (!WebEngine::serveUntil([&] { return evaluation->finished; }, kScriptTimeLimit)) {
        // The script is still running and nothing can stop it but ending
        // the page's process.
        webkit_web_view_terminate_web_process(m_engine->view);
        return NSString::string();
    }
    return NSString::stringWithUTF8String(evaluation->result.c_str());
}

namespace {

Ref<CGImage> imageFromSurface(cairo_surface_t* surface)
{
    cairo_surface_flush(surface);
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    if (width <= 0 || height <= 0)
        return nullptr;
    Ref<CGDataProvider> provider = CGDataProviderCreateWithData(nullptr, cairo_image_surface_get_data(surface),
        static_cast<size_t>(stride) * height, nullptr);
    Ref<CGColorSpace> space = CGColorSpaceCreateDeviceRGB();
    // cairo's ARGB32: native-endian words, premultiplied alpha first.
    return CGImageCreate(width, height, 8, 32, stride, space.get(), kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little,
        provider.get(), nullptr, false, kCGRenderingIntentDefault);
}

struct Snapshot {
    bool finished { false };
    Ref<CGImage> image;
};

void snapshotFinished(GObject* source, GAsyncResult* asyncResult, gpointer data)
{
    std::unique_ptr<std::shared_ptr<Snapshot>> snapshot(static_cast<std::shared_ptr<Snapshot>*>(data));
    GError* error = nullptr;
    cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), asyncResult, &error);
    if (surface) {
        (*snapshot)->image = imageFromSurface(surface);
        cairo_surface_destroy(surface);
    }
    if (error)
        g_error_free(error);
    (*snapshot)->finished = true;
}

} // namespace

// A picture taken because the page painted; it goes to the layer when the
// view still lives.
struct PaintedSnapshot {
    Weak<UIWebView> owner;
};

gboolean UIWebView::Engine::windowDamaged(GtkWidget*, GdkEvent*, gpointer data)
{
    static_cast<Engine*>(data)->requestSnapshot();
    return FALSE;
}

void UIWebView::Engine::requestSnapshot()
{
    if (snapshotPending) {
        damagedSinceRequest = true;
        return;
    }
    snapshotPending = true;
    damagedSinceRequest = false;
    webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, cancellable,
        [](GObject* source, GAsyncResult* asyncResult, gpointer data) {
            std::unique_ptr<PaintedSnapshot> painted(static_cast<PaintedSnapshot*>(data));
            GError* error = nullptr;
            cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), asyncResult, &error);
            Ref<CGImage> image;
            if (surface) {
                image = imageFromSurface(surface);
                cairo_surface_destroy(surface);
            }
            if (error)
                g_error_free(error);
            // A cancelled picture: the view is going away with its engine.
            Ref<UIWebView> webView = painted->owner.lock();
            if (!webView)
                return;
            Engine& engine = *webView->m_engine;
            engine.snapshotPending = false;
            if (image) {
                webView->layer()->setContentsScale(UIScreen::mainScreen()->scale());
                webView->layer()->setContents(image.get());
            }
            if (engine.damagedSinceRequest)
                engine.requestSnapshot();
        },
        new PaintedSnapshot { owner });
}

bool UIWebView::updateSnapshot()
{
    assert(NSThread::isMainThread() && "web views live on the main thread");
    if (!m_engine->view)
        return false;
    auto snapshot = std::make_shared<Snapshot>();
    webkit_web_view_get_snapshot(m_engine->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
        m_engine->cancellable, snapshotFinished, new std::shared_ptr<Snapshot>(snapshot));
    WebEngine::serveUntil([&] { return snapshot->finished; }, kScriptTimeLimit);
    if (!snapshot->image)
        return false;
    layer()->setContentsScale(UIScreen::mainScreen()->scale());
    layer()->setContents(snapshot->image.get());
    return true;
}

void UIWebView::loadDidStart(NSURLRequest* request)
{
    Ref<UIWebView> protectedThis(this);
    m_request = request;
    // A load started again after its certificate was accepted is the same
    // load to the delegate.
    if (std::exchange(m_isLoading, true))
        return;
    m_loadFailed = false;
    Id<UIWebViewDelegate> delegate = this->delegate();
    if (delegate && delegate.object()->respondsToSelector(SELECTOR(webViewDidStartLoad:)))
        delegate->webViewDidStartLoad(this);
}

void UIWebView::loadDidFinish(NSURLRequest* request)
{
    m_request = request;
    m_isLoading = false;
    // A failed load has been reported already.
    if (std::exchange(m_loadFailed, false))
        return;
    Ref<UIWebView> protectedThis(this);
    updateSnapshot();
    Id<UIWebViewDelegate> delegate = this->delegate();
    if (delegate && delegate.object()->respondsToSelector(SELECTOR(webViewDidFinishLoad:)))
        delegate->webViewDidFinishLoad(this);
}

void UIWebView::loadDidFail(NSError* error)
{
    m_loadFailed = true;
    m_isLoading = false;
    Ref<UIWebView> protectedThis(this);
    Id<UIWebViewDelegate> delegate = this->delegate();
    if (delegate && delegate.object()->respondsToSelector(SELECTOR(webView:didFailLoadWithError:)))
        delegate->webViewDidFailLoadWithError(this, error);
}
