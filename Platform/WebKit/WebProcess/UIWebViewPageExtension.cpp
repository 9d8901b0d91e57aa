// UIWebViewPageExtension.cpp: loaded by the engine into each web process.
//
// - The user agent: the engine refuses user agents that are not product
//   tokens and comments, which the application's bracketed list of facts is
//   not. A web view that has a user agent sends it here once, before its
//   first load; this extension then puts it on every request of the page
//   and shows it as navigator.userAgent.
// - Scripts: the web view's scripts run here, in the page's main frame, and
//   their answer goes back as text, so that the application's process runs
//   no script engine of its own.
// Runs in the web process, on its main thread; plain C++ over the engine's
// extension interface.
#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <string>

namespace {

const char* const kUserAgentKey = "trellion-user-agent";

const char* userAgentOf(WebKitWebPage* page)
{
    return static_cast<const char*>(g_object_get_data(G_OBJECT(page), kUserAgentKey));
}

// Strings as they are, numbers and booleans as the script language writes
// them, anything else (and a script that throws) as the empty string.
void evaluate(WebKitWebPage* page, WebKitUserMessage* message)
{
    std::string answer;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
        gsize length = 0;
        const char* script = g_variant_get_string(parameters, &length);
        // Deprecated with no successor in this interface; it is the way to
        // the page's main frame here.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        WebKitFrame* mainFrame = webkit_web_page_get_main_frame(page);
        G_GNUC_END_IGNORE_DEPRECATIONS
        JSCContext* context = webkit_frame_get_js_context(mainFrame);
        JSCValue* value = jsc_context_evaluate(context, script, static_cast<gssize>(length));
        if (jsc_context_get_exception(context))
            jsc_context_clear_exception(context);
        else if (value && (jsc_value_is_string(value) || jsc_value_is_number(value) || jsc_value_is_boolean(value))) {
            char* text = jsc_value_to_string(value);
            answer = text ? text : "";
            g_free(text);
        }
        if (value)
            g_object_unref(value);
        g_object_unref(context);
    }
    webkit_user_message_send_reply(message, webkit_user_message_new("trellion.evaluate", g_variant_new_string(answer.c_str())));
}

gboolean messageReceived(WebKitWebPage* page, WebKitUserMessage* message, gpointer)
{
    if (!std::strcmp(webkit_user_message_get_name(message), "trellion.evaluate")) {
        evaluate(page, message);
        return TRUE;
    }
    if (std::strcmp(webkit_user_message_get_name(message), "trellion.user-agent"))
        return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING))
        return FALSE;
    g_object_set_data_full(G_OBJECT(page), kUserAgentKey, g_variant_dup_string(parameters, nullptr), g_free);
    return TRUE;
}

gboolean sendRequest(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse*, gpointer)
{
    const char* userAgent = userAgentOf(page);
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    if (userAgent && headers)
        soup_message_headers_replace(headers, "User-Agent", userAgent);
    return FALSE;
}

void windowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer)
{
    const char* userAgent = userAgentOf(page);
    if (!userAgent)
        return;
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* navigator = jsc_context_get_value(context, "navigator");
    if (jsc_value_is_object(navigator)) {
        JSCValue* value = jsc_value_new_string(context, userAgent);
        jsc_value_object_define_property_data(navigator, "userAgent", JSC_VALUE_PROPERTY_CONFIGURABLE, value);
        g_object_unref(value);
    }
    g_object_unref(navigator);
    g_object_unref(context);
}

void pageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer)
{
    g_signal_connect(page, "user-message-received", G_CALLBACK(messageReceived), nullptr);
    g_signal_connect(page, "send-request", G_CALLBACK(sendRequest), nullptr);
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension)
{
    g_signal_connect(extension, "page-created", G_CALLBACK(pageCreated), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(windowObjectCleared), nullptr);
}
