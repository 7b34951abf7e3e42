// The floor for our own page: a bare WebKitGTK window of the app window's size that serves the
// page bundle this build embeds, from memory, and runs no native command (every request is
// refused at once). Prints "first-request" when the page's first request arrives, so that its
// start-up and memory stand beside the app's window and the bare window of a small page.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "app/page_assets.h"
#include "bare_window.h"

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
  return bench::run_bare_window(kScheme, serve, "quorvane", G_CALLBACK(refuse),
                                "quorvane://app/index.html",
                                /*scheme_is_secure=*/true);
}
