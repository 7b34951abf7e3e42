// The baseline for the window's start-up: a bare WebKitGTK window that serves one page from
// memory and answers one script message. Prints "first-request" when the message arrives.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

#include "bare_window.h"

namespace {

constexpr const char* kPage =
    "<!doctype html><html><head><meta charset=utf-8><title>bare</title></head><body>"
    "<script>window.webkit.messageHandlers.bench.postMessage('hello')"
    ".then((answer) => { document.title = answer; });</script></body></html>";

void serve(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* stream =
      g_memory_input_stream_new_from_data(kPage, static_cast<gssize>(std::strlen(kPage)), nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(std::strlen(kPage)),
                                   "text/html");
  g_object_unref(stream);
}

gboolean answer(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                gpointer) {
  std::puts("first-request");
  std::fflush(stdout);
  JSCValue* text = jsc_value_new_string(jsc_value_get_context(value), "answered");
  webkit_script_message_reply_return_value(reply, text);
  g_object_unref(text);
  return TRUE;
}

}  // namespace

int main() {
  return bench::run_bare_window("bench", serve, "bench", G_CALLBACK(answer),
                                "bench://app/index.html",
                                /*scheme_is_secure=*/false);
}
