#include "system/app_scripts.h"

#include "system/powershell.h"

namespace qv {

// One pass over the template: a value is never searched for placeholders, so a path holding
// "{wait}" stays the path.
std::string fill_template(std::string_view text,
                          const std::vector<std::pair<std::string_view, std::string>>& values) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    bool replaced = false;
    for (const auto& [placeholder, value] : values) {
      if (!placeholder.empty() && text.substr(pos).starts_with(placeholder)) {
        out += value;
        pos += placeholder.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out.push_back(text[pos++]);
  }
  return out;
}

std::string running_test_script(std::string_view process, std::string_view excluded) {
  return fill_template(kRunningTestTemplate,
                       {{"{process}", std::string(process)}, {"{excluded}", ps_quote(excluded)}});
}

std::string close_script(std::string_view process, std::string_view excluded, int wait_seconds) {
  return fill_template(kCloseTemplate, {{"{process}", std::string(process)},
                                        {"{excluded}", ps_quote(excluded)},
                                        {"{wait}", std::to_string(wait_seconds)}});
}

std::string start_packaged_fragment(std::string_view app_id) {
  return fill_template(kStartPackagedTemplate, {{"{app_id}", std::string(app_id)}});
}

std::string start_executable_fragment(std::string_view exe) {
  return fill_template(kStartExecutableTemplate, {{"{exe}", ps_quote(exe)}});
}

std::string appx_test_script(std::string_view name) {
  return fill_template(kAppxTestTemplate, {{"{name}", std::string(name)}});
}

std::string terminal_script(std::string_view binary) {
  return fill_template(kTerminalTemplate, {{"{binary}", std::string(binary)}});
}

std::string standalone(std::string_view fragment) {
  if (fragment.starts_with("; ")) fragment.remove_prefix(2);
  return std::string(fragment);
}

bool app_running(std::string_view process, std::string_view excluded, const ProcessTiming& timing) {
  auto answer = ask_powershell_yes_no(running_test_script(process, excluded), timing);
  return answer && *answer;
}

Status close_app(TargetId target, std::string_view label, std::string_view process,
                 std::string_view excluded, const ProcessTiming& timing) {
  return run_powershell_logged(target, label, close_script(process, excluded, 2), timing);
}

Status restart_app(TargetId target, std::string_view label, std::string_view process,
                   std::string_view excluded, std::string_view start_fragment,
                   const ProcessTiming& timing) {
  return run_powershell_logged(
      target, label, close_script(process, excluded, 2) + std::string(start_fragment), timing);
}

Result<std::string> start_app(std::string_view start_fragment, const ProcessTiming& timing) {
  return run_captured(std::string(kPowerShell), powershell_args(standalone(start_fragment)),
                      timing);
}

}  // namespace qv
