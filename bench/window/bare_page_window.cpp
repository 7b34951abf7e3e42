// The floor for our own page: a bare WebKitGTK window of the app window's size that serves the
// page bundle this build embeds, from memory, and runs no native command (every request is
// refused at once). Prints "first-request" when the page's first request arrives, so that its
// start-up and memory stand beside the app's window and the bare window of a small page.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "app/page_assets.h"

namespace {

constexpr const char* kScheme = "quorvane";
constexpr const char* kRefusal = R"({"error":{"kind":"unsupported","message":"bench"}})";

void serve(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto asset = qv::find_page_asset(qv::embedded_page_files(), path ? path : "");
  if (!asset) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_data(
      asset->bytes.data(), static_cast<gssize>(asset->bytes.size()), nullptr);
  const std::string mime(asset->mime_type.substr(0, asset->mime_type.find(';')));
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(asset->bytes.size()),
                                   mime.c_str());
  g_object_unref(stream);
}

gboolean refuse(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                gpointer) {
  static bool first = true;
  if (first) {
    first = false;
    std::puts("first-request");
    std::fflush(stdout);
  }
  JSCValue* text = jsc_value_new_string(jsc_value_get_context(value), kRefusal);
  webkit_script_message_reply_return_value(reply, text);
  g_object_unref(text);
  return TRUE;
}

}  // namespace

int main() {
  if (!gtk_init_check(nullptr, nullptr)) return 1;
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, kScheme, serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::quorvane", G_CALLBACK(refuse),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "quorvane",
                                                                         nullptr);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 960, 600);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "quorvane://app/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
