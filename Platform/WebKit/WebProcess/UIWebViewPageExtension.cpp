// UIWebViewPageExtension.cpp: loaded by the engine into each web process.
//
// The engine refuses user agents that are not product tokens and comments,
// which the application's bracketed list of facts is not. A web view that has
// a user agent sends it here once, before its first load; this extension
// then puts it on every request of the page and shows it as
// navigator.userAgent. Runs in the web process, on its main thread; plain
// C++ over the engine's extension interface.
#include <webkit2/webkit-web-extension.h>

#include <cstring>

namespace {

const char* const kUserAgentKey = "trellion-user-agent";

const char* userAgentOf(WebKitWebPage* page)
{
    return static_cast<const char*>(g_object_get_data(G_OBJECT(page), kUserAgentKey));
}

gboolean messageReceived(WebKitWebPage* page, WebKitUserMessage* message, gpointer)
{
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
