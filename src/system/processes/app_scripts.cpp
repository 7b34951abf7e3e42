#include "system/processes/app_scripts.h"

#include "system/processes/powershell.h"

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

std::string app_process_filter(const AppPlaces& places) {
  std::string any;
  auto add = [&any](std::string test) {
    if (!any.empty()) any += " -or ";
    any += test;
  };
  for (const std::string& pattern : places.patterns)
    add("$_.Path -like '" + ps_quote(pattern) + "'");
  for (const std::string& folder : places.folders) {
    add("$_.Path.StartsWith('" + ps_quote(folder) + "', [StringComparison]::OrdinalIgnoreCase)");
  }
  if (any.empty()) return "$false";
  return "$_.Path -and (" + any + ")";
}

std::string running_test_script(std::string_view process, const AppPlaces& places) {
  return fill_template(kRunningTestTemplate, {{"{process}", std::string(process)},
                                              {"{filter}", app_process_filter(places)}});
}

std::string close_script(std::string_view process, const AppPlaces& places, int wait_seconds) {
  return fill_template(kCloseTemplate, {{"{process}", std::string(process)},
                                        {"{filter}", app_process_filter(places)},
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

bool app_running(std::string_view process, const AppPlaces& places, const ProcessTiming& timing) {
  auto answer = ask_powershell_yes_no(running_test_script(process, places), timing);
  return answer && *answer;
}

Status close_app(TargetId target, std::string_view label, std::string_view process,
                 const AppPlaces& places, const ProcessTiming& timing) {
  return run_powershell_logged(target, label, close_script(process, places, 2), timing);
}

Status restart_app(TargetId target, std::string_view label, std::string_view process,
                   const AppPlaces& places, std::string_view start_fragment,
                   const ProcessTiming& timing) {
  return run_powershell_logged(
      target, label, close_script(process, places, 2) + std::string(start_fragment), timing);
}

Result<std::string> start_app(std::string_view start_fragment, const ProcessTiming& timing) {
  return run_captured(std::string(kPowerShell), powershell_args(standalone(start_fragment)),
                      timing);
}

}  // namespace qv
