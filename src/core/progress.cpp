#include "core/progress.h"

#include <array>

#include "core/diagnostics.h"

namespace qv {

std::string_view to_string(ProgressStep step) {
  static constexpr std::array<std::string_view, 10> kNames{
      "detecting",  "installing",   "installed",   "opened_page",   "configuring",
      "configured", "uninstalling", "uninstalled", "unconfiguring", "unconfigured"};
  return kNames.at(static_cast<std::size_t>(step));
}

ProgressEvent ProgressEvent::of(TargetId target, ProgressStep step, NativeText text,
                                std::optional<std::uint64_t> elapsed_secs) {
  std::string message = text.portuguese();
  return ProgressEvent{target, step, std::move(message), elapsed_secs, std::move(text)};
}

Json ProgressEvent::to_json() const {
  Json out;
  out["target"] = std::string(to_string(target));
  out["step"] = std::string(to_string(step));
  out["message"] = message;
  out["elapsed_secs"] = elapsed_secs ? Json(*elapsed_secs) : nullptr;
  const Json words = text ? text->to_json() : Json{{"code", nullptr}, {"params", Json::object()}};
  out["code"] = words.at("code");
  out["params"] = words.at("params");
  return out;
}

void ShellProgressSink::emit(const ProgressEvent& event) {
  auto sent = events_.send_event(kProgressEventName, event.to_json());
  if (!sent) {
    write_diagnostic_line("falha ao emitir progresso: " + sent.error());
  }
}

}  // namespace qv
