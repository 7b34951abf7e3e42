#include "platform/windows/wide_text.h"
#include "shell/page_web_messages.h"
#include "shell/windows/webview2_shell.h"

namespace qv::shell {

void WebView2Events::detach() {
  closed_ = true;
  view_.reset();
}

std::expected<void, std::string> WebView2Events::send_event(std::string_view name,
                                                            const Json& payload) {
  if (closed_) return std::unexpected("a janela foi fechada");
  std::wstring message = platform::windows::to_wide(event_web_message(name, payload));
  main_.post([this, message = std::move(message)] {
    if (closed_ || !view_) return;
    view_->PostWebMessageAsJson(message.c_str());
  });
  return {};
}

}  // namespace qv::shell
