#include "shell/linux/window_shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "app/page_assets.h"
#include "brand/app_version.h"
#include "shell/linux/window_glib.h"
#include "shell/linux/window_icon.h"
#include "shell/page_headers.h"
#include "shell/page_host.h"
#include "shell/window_sizes.h"

namespace qv::shell {
namespace {

constexpr const char* kScheme = "quorvane";
constexpr const char* kPageOrigin = "quorvane://app";
constexpr const char* kFirstPage = "quorvane://app/index.html";
constexpr const char* kHandlerName = "quorvane";

int report_failure(const std::string& reason) {
  std::fprintf(stderr, "error while running %s: %s\n", kAppName, reason.c_str());
  return 1;
}

bool is_page_address(std::string_view uri) {
  return uri.starts_with(std::string(kPageOrigin) + "/");
}

// Native events for the page, evaluated in its main world. Sent from any thread; delivered on
// the main thread in the order sent.
class WebViewEvents final : public EventChannel {
 public:
  explicit WebViewEvents(MainThread& main) : main_(main) {}

  void attach(WebKitWebView* view) { view_ = view; }
  void detach() { closed_ = true; }

  std::expected<void, std::string> send_event(std::string_view name, const Json& payload) override {
    if (closed_) return std::unexpected("a janela foi fechada");
    std::string script = "globalThis.__quorvaneEvent?.(" + to_wire(Json(std::string(name))) + ", " +
                         to_wire(payload) + ");";
    main_.post([this, script = std::move(script)] {
      if (closed_ || view_ == nullptr) return;
      webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                          nullptr, nullptr);
    });
    return {};
  }

 private:
  MainThread& main_;
  WebKitWebView* view_ = nullptr;
  std::atomic<bool> closed_{false};
};

struct Shell : PageHost<GlibMainThread, WebViewEvents> {
  WindowOptions options;
  WebKitWebView* view = nullptr;
  bool view_handed_to_automation = false;
  int exit_status = 0;
};

// --- page files from memory ---------------------------------------------------------------

void serve_page_file(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  auto asset = is_page_address(uri) ? find_page_asset(embedded_page_files(), path ? path : "")
                                    : std::nullopt;
  if (!asset) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", uri.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_data(
      asset->bytes.data(), static_cast<gssize>(asset->bytes.size()), nullptr);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset->bytes.size()));
  const std::string mime(asset->mime_type.substr(0, asset->mime_type.find(';')));
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", std::string(asset->mime_type).c_str());
  for (const HeaderField& field : kPageSecurityHeaders) {
    soup_message_headers_append(headers, std::string(field.name).c_str(),
                                std::string(field.value).c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// --- requests from page script ------------------------------------------------------------

gboolean on_page_request(WebKitUserContentManager*, JSCValue* value,
                         WebKitScriptMessageReply* reply, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  if (shell->options.on_first_page_request) {
    auto first = std::move(shell->options.on_first_page_request);
    shell->options.on_first_page_request = nullptr;
    first();
  }
  std::string message;
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    message = text;
    g_free(text);
  }
  JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  webkit_script_message_reply_ref(reply);
  shell->requests.handle(message, [reply, context](std::string envelope) {
    JSCValue* answer = jsc_value_new_string(context, envelope.c_str());
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  });
  return TRUE;
}

// --- navigation -----------------------------------------------------------------------------

// The page never leaves its own files. A link the user follows to an allowed address opens in the
// browser instead; anything else is ignored. No second window is ever opened.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* shell = static_cast<Shell*>(data);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (is_page_address(uri) || uri == "about:blank")) {
    return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  shell->open_followed_link(uri, webkit_navigation_action_is_user_gesture(action) != FALSE);
  return TRUE;
}

GtkWidget* refuse_new_window(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  report_failure(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                     ? "the page process exceeded its memory limit"
                     : "the page process ended unexpectedly");
  shell->exit_status = 1;
  gtk_main_quit();
}

// --- automation -------------------------------------------------------------------------------

WebKitWebView* hand_view_to_automation(WebKitAutomationSession*, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  // One window only: the session drives the window that already shows the page.
  if (shell->view_handed_to_automation) return nullptr;
  shell->view_handed_to_automation = true;
  return shell->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, kAppName);
  webkit_application_info_set_version(info, kAppVersionMajor, kAppVersionMinor, kAppVersionPatch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(hand_view_to_automation), data);
}

}  // namespace

int run_window(const WindowOptions& options) {
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return report_failure(
        std::string("cannot open the display") +
        (display ? std::string(" ") + display : std::string(" (DISPLAY is not set)")));
  }
  g_set_prgname("quorvane-setup");
  g_set_application_name(kAppName);

  auto shell = std::make_unique<Shell>();
  shell->options = options;

  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, kScheme, serve_page_file, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  if (options.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), shell.get());
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::quorvane",
                   G_CALLBACK(on_page_request), shell.get());
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName,
                                                                         nullptr);

  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                   "is-controlled-by-automation", options.automation ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  shell->view = view;
  shell->events.attach(view);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), shell.get());
  g_signal_connect(view, "create", G_CALLBACK(refuse_new_window), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                   shell.get());

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), shell->brand.app_name.c_str());
  set_window_icon(GTK_WINDOW(window));
  gtk_window_set_default_size(GTK_WINDOW(window), kInitialClientWidth, kInitialClientHeight);
  GdkGeometry minimum{};
  minimum.min_width = kMinimumClientWidth;
  minimum.min_height = kMinimumClientHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &minimum, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  webkit_web_view_load_uri(view, kFirstPage);
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(GTK_WIDGET(view));
  gtk_main();

  shell->events.detach();
  const int status = shell->exit_status;
  // Work still running (an installer can take half an hour) keeps this shell to the end.
  stop_pool_or_exit(shell->pool, status);
  return status;
}

}  // namespace qv::shell
