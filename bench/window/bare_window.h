#pragma once
// The bare WebKitGTK window both start-up baselines open: the app window's initial size, one
// custom scheme served from memory and one script message handler that replies, and nothing else.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "shell/window_sizes.h"

namespace bench {

// Serves `scheme` with `serve`, answers the page's messages to `handler` with `reply`, loads
// `uri` and runs until the window closes. Exit status: 1 when GTK cannot start.
inline int run_bare_window(const char* scheme, WebKitURISchemeRequestCallback serve,
                           const char* handler, GCallback reply, const char* uri,
                           bool scheme_is_secure) {
  if (!gtk_init_check(nullptr, nullptr)) return 1;
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, scheme, serve, nullptr, nullptr);
  if (scheme_is_secure) {
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string signal = std::string("script-message-with-reply-received::") + handler;
  g_signal_connect(content, signal.c_str(), reply, nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, handler, nullptr);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), qv::shell::kInitialClientWidth,
                              qv::shell::kInitialClientHeight);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

}  // namespace bench
