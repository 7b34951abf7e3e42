#pragma once
// Every sentence the native side composes for the page travels twice: as the finished
// Portuguese text, and as a key of the page's message catalogue with the values put into it, so
// the page can word it in the user's own language. The Portuguese texts here are the catalogue's
// pt-BR texts for the same keys (a test holds the two together).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"

namespace qv {

enum class TextCode : std::uint8_t {
  // One per error kind: the kind's text alone; `io` with its path and system text.
  error_io,
  error_invalid_existing,
  error_invalid_remote_config,
  error_install_failed,
  error_install_timeout,
  error_unsupported,
  error_keystore,
  error_registry,
  error_no_key,
  error_invalid_key,
  error_paths,
  error_probe,
  error_not_installed,
  error_needs_admin,
  error_in_use,
  error_failed,
  error_open_failed,
  // The kinds that carry a detail: the kind's text, ": " and the detail.
  error_invalid_existing_detail,
  error_invalid_remote_config_detail,
  error_install_failed_detail,
  error_keystore_detail,
  error_registry_detail,
  error_probe_detail,
  error_failed_detail,
  error_open_failed_detail,
  // Details and system texts of our own.
  detail_still_installed,
  detail_codex_too_old,
  detail_interrupted,
  detail_install_log,
  key_empty,
  key_example,
  key_already_stored,
  key_found_inactive,
  key_control_character,
  // Warnings of reports and of closing or restarting an app.
  warning_built_in_config,
  warning_api_key_conflict,
  warning_not_yet_found,
  warning_reopen_app,
  warning_opened_page,
  warning_key_variable_kept,
  warning_recovered_from_backup,
  warning_not_recovered,
  warning_not_recovered_backup_kept,
  warning_entry_not_deleted,
  warning_not_recovered_restore_from,
  warning_state_set_aside,
  warning_state_not_updated,
  warning_entry_renamed_keeps_key,
  warning_settings_link,
  warning_older_terminals,
  warning_path_not_updated,
  warning_path_not_restored,
  // Progress status texts.
  progress_detecting,
  progress_installing,
  progress_upgrading_codex,
  progress_installed,
  progress_opening_page,
  progress_uninstalling,
  progress_uninstalled,
  progress_unconfiguring,
  progress_unconfigured,
  // The project folder a command-line tool opens in, and the system's folder chooser.
  detail_folder_missing,
  detail_folder_is_home,
  detail_folder_name,
  detail_folder_chooser,
};

struct TextTemplate {
  TextCode code;
  std::string_view key;         // the catalogue key
  std::string_view portuguese;  // named placeholders in braces
};

// Every template, in enumeration order.
std::span<const TextTemplate> text_templates();
const TextTemplate& text_template(TextCode code);

// The placeholder names a template uses, in order of first use.
std::vector<std::string> placeholders_of(std::string_view text);

// A catalogue key and the values its words are built from. A value is a plain text (a path, a
// system's own message, log lines) or, for a sentence inside a sentence, another text's JSON.
class NativeText {
 public:
  using Params = std::vector<std::pair<std::string, Json>>;

  explicit NativeText(TextCode code, Params params = {});

  TextCode code() const { return code_; }
  // {"code", "params"} as the page reads it.
  Json to_json() const;
  // The finished Portuguese sentence.
  std::string portuguese() const;

  friend bool operator==(const NativeText&, const NativeText&) = default;

 private:
  TextCode code_;
  Params params_;
};

// The Portuguese sentence of a text's JSON form; plain texts stay as they are.
std::string portuguese_of(const Json& value);

}  // namespace qv
