#include "core/reports.h"

#include <array>

namespace qv {
namespace {

template <std::size_t N>
std::string_view name_of(const std::array<std::string_view, N>& names, auto value) {
  return names.at(static_cast<std::size_t>(value));
}

Json optional_text(const std::optional<std::string>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

std::string_view to_string(InstallState value) {
  static constexpr std::array<std::string_view, 2> kNames{"installed", "not_installed"};
  return name_of(kNames, value);
}
std::string_view to_string(ConfigurationState value) {
  static constexpr std::array<std::string_view, 5> kNames{
      "none", "other", "vantrel", "vantrel_other_key", "vantrel_incomplete"};
  return name_of(kNames, value);
}
std::string_view to_string(IncompleteReason value) {
  static constexpr std::array<std::string_view, 5> kNames{
      "missing_api_key", "missing_api_key_variable", "missing_profile_file", "profile_unreadable",
      "codex_too_old"};
  return name_of(kNames, value);
}
std::string_view to_string(InstallStatus value) {
  static constexpr std::array<std::string_view, 3> kNames{"installed", "already_installed",
                                                          "opened_page"};
  return name_of(kNames, value);
}
std::string_view to_string(UninstallStatus value) {
  static constexpr std::array<std::string_view, 2> kNames{"uninstalled", "already_absent"};
  return name_of(kNames, value);
}
std::string_view to_string(OpenMethod value) {
  static constexpr std::array<std::string_view, 4> kNames{"shell_app", "executable",
                                                          "windows_terminal", "power_shell"};
  return name_of(kNames, value);
}

Json warning_details_json(const std::vector<NativeText>& details) {
  Json list = Json::array();
  for (const auto& detail : details) list.push_back(detail.to_json());
  return list;
}

namespace {

// The Portuguese text and its key, side by side in the same order.
template <typename Report>
void add_warning(Report& report, NativeText text) {
  report.warnings.push_back(text.portuguese());
  report.warning_details.push_back(std::move(text));
}

}  // namespace

void InstallReport::warn(NativeText text) {
  add_warning(*this, std::move(text));
}
void ConfigureReport::warn(NativeText text) {
  add_warning(*this, std::move(text));
}
void UninstallReport::warn(NativeText text) {
  add_warning(*this, std::move(text));
}

Json DetectReport::to_json() const {
  Json out;
  out["install"] = std::string(to_string(install));
  out["configuration"] = std::string(to_string(configuration));
  out["disk_key_masked"] = optional_text(disk_key_masked);
  out["incomplete_reason"] =
      incomplete_reason ? Json(std::string(to_string(*incomplete_reason))) : Json(nullptr);
  return out;
}

Json InstallReport::to_json() const {
  Json out;
  out["status"] = std::string(to_string(status));
  out["warnings"] = warnings;
  out["warning_details"] = warning_details_json(warning_details);
  return out;
}

Json ConfigureReport::to_json() const {
  Json out;
  out["changed"] = changed;
  out["files"] = files;
  // Only when there are some, so that the answer of a change that deleted nothing stays as it was.
  if (!deleted.empty()) out["deleted"] = deleted;
  out["backups"] = backups;
  out["warnings"] = warnings;
  out["warning_details"] = warning_details_json(warning_details);
  out["restart_required"] = restart_required;
  return out;
}

Json ConfigureReport::to_configure_json() const {
  Json out = to_json();
  out.erase("changed");
  return out;
}

Json UninstallReport::to_json() const {
  Json out;
  out["status"] = std::string(to_string(status));
  out["warnings"] = warnings;
  out["warning_details"] = warning_details_json(warning_details);
  out["leftovers"] = leftovers;
  return out;
}

Json OpenReport::to_json() const {
  Json out;
  out["method"] = std::string(to_string(method));
  return out;
}

}  // namespace qv
