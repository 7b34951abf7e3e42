#pragma once
// What target operations answer, and their bridge forms.

#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/native_text.h"

namespace qv {

enum class InstallState { installed, not_installed };
enum class GatewayState { ours, other, none };
// A tool's configuration: none, someone else's, or ours (with the stored key, another key, or
// incomplete). On the bridge they keep the texts "vantrel*" the page reads.
enum class ConfigurationState { none, other, ours, ours_other_key, ours_incomplete };
enum class IncompleteReason {
  missing_api_key,
  missing_api_key_variable,
  missing_profile_file,
  profile_unreadable,
  codex_too_old,
};
enum class InstallStatus { installed, already_installed, opened_page };
enum class UninstallStatus { uninstalled, already_absent };
enum class OpenMethod { shell_app, executable, windows_terminal, power_shell };

std::string_view to_string(InstallState value);
std::string_view to_string(ConfigurationState value);
std::string_view to_string(IncompleteReason value);
std::string_view to_string(InstallStatus value);
std::string_view to_string(UninstallStatus value);
std::string_view to_string(OpenMethod value);

// The key a tool's own configuration holds, and why its setup is incomplete, if it is.
struct KeyState {
  std::optional<std::string> key;
  std::optional<IncompleteReason> incomplete;
};

struct DetectReport {
  InstallState install = InstallState::not_installed;
  ConfigurationState configuration = ConfigurationState::none;
  std::optional<std::string> disk_key_masked;
  std::optional<IncompleteReason> incomplete_reason;

  Json to_json() const;
};

struct InstallReport {
  InstallStatus status = InstallStatus::installed;
  std::vector<std::string> warnings{};
  std::vector<NativeText> warning_details{};  // the warnings' keys, in the same order

  void warn(NativeText text);
  Json to_json() const;
};

struct ConfigureReport {
  bool changed = false;
  std::vector<std::string> files{};
  std::vector<std::string> backups{};
  std::vector<std::string> warnings{};
  bool restart_required = false;
  std::vector<NativeText> warning_details{};  // the warnings' keys, in the same order
  // The files among `files` that a change deleted: they no longer exist. Set by configure, and by
  // any change that cleared leftovers of a killed run (otherwise a removal's answer keeps its five
  // members). Last, so that the records written member by member stay as they are.
  std::vector<std::string> deleted{};

  void warn(NativeText text);

  // All five members (unconfigure, sign-out), and `deleted` when it lists any.
  Json to_json() const;
  // Without `changed` (the answer of configure_target).
  Json to_configure_json() const;
};

struct UninstallReport {
  UninstallStatus status = UninstallStatus::uninstalled;
  std::vector<std::string> warnings{};
  std::vector<std::string> leftovers{};
  std::vector<NativeText> warning_details{};  // the warnings' keys, in the same order

  void warn(NativeText text);

  Json to_json() const;
};

// The bridge form of warnings' keys: one {"code", "params"} per warning.
Json warning_details_json(const std::vector<NativeText>& details);

struct OpenReport {
  OpenMethod method = OpenMethod::executable;

  Json to_json() const;
};

}  // namespace qv
