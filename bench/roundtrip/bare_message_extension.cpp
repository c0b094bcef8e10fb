// The web-process half of the round-trip reference: the least a page needs to
// ask the browser process something with WebKit's own user messages. The page
// gets bare.roundTrip(callback); each call sends one message to the view with
// a request id and calls the callback with {suc, info} from the reply.
#include <webkit2/webkit-web-extension.h>

namespace {

void OnReply(GObject* page, GAsyncResult* result, gpointer data) {
  auto* callback = static_cast<JSCValue*>(data);
  WebKitUserMessage* reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(page), result, nullptr);
  if (reply) {
    gboolean suc = FALSE;
    const char* info = "";
    g_variant_get(webkit_user_message_get_parameters(reply), "(&sb&s)", nullptr, &suc, &info);
    JSCContext* context = jsc_value_get_context(callback);
    JSCValue* answer = jsc_value_new_object(context, nullptr, nullptr);
    JSCValue* suc_value = jsc_value_new_boolean(context, suc);
    JSCValue* info_value = jsc_value_new_string(context, info);
    jsc_value_object_set_property(answer, "suc", suc_value);
    jsc_value_object_set_property(answer, "info", info_value);
    JSCValue* returned = jsc_value_function_call(callback, JSC_TYPE_VALUE, answer, G_TYPE_NONE);
    g_object_unref(returned);
    g_object_unref(info_value);
    g_object_unref(suc_value);
    g_object_unref(answer);
    g_object_unref(reply);
  }
  g_object_unref(callback);
}

void RoundTrip(JSCValue* callback, gpointer page) {
  static unsigned long next_id = 0;
  gchar* id = g_strdup_printf("%036lu", ++next_id);
  webkit_web_page_send_message_to_view(WEBKIT_WEB_PAGE(page),
                                       webkit_user_message_new("bench.round-trip", g_variant_new_string(id)),
                                       nullptr, OnReply, g_object_ref(callback));
  g_free(id);
}

void OnWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* bare = jsc_value_new_object(context, nullptr, nullptr);
  JSCValue* function = jsc_value_new_function(context, "roundTrip", G_CALLBACK(RoundTrip), page, nullptr,
                                               G_TYPE_NONE, 1, JSC_TYPE_VALUE);
  jsc_value_object_set_property(bare, "roundTrip", function);
  jsc_context_set_value(context, "bare", bare);
  g_object_unref(function);
  g_object_unref(bare);
  g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(OnWindowObjectCleared),
                   nullptr);
}
