#pragma once
// The user's main Codex configuration, .codex/config.toml: the Codex desktop app reads it, and so
// does the command-line tool when started without a profile. Both Codex targets look at it: the
// app configures itself there, and the command-line target asks it whether the app still needs
// the shared key variable.

#include <filesystem>
#include <optional>
#include <string_view>

#include <toml++/toml.h>

#include "brand/brand_profile.h"
#include "core/reports.h"
#include "core/setup_error.h"
#include "net/remote_config.h"
#include "system/files/user_dirs.h"
#include "system/formats/toml_document.h"

namespace qv {

// The provider the app's configuration adds to config.toml.
inline constexpr std::string_view kCodexAppProvider = "vantrel-app";
inline constexpr std::string_view kCodexProviderDisplayName = "Vantrel";

std::filesystem::path codex_folder(const UserDirs& dirs);
std::filesystem::path codex_config_path(const UserDirs& dirs);
// .codex/NAME.config.toml
std::filesystem::path codex_profile_path(const UserDirs& dirs, std::string_view profile);

// Whether the command-line tool's profile file (.codex/vantrel.config.toml) exists.
bool codex_cli_profile_exists(const UserDirs& dirs);

struct CodexConfigFile {
  std::filesystem::path path;
  std::optional<TomlDocument> document;  // nullopt: no file
  toml::table values;                    // empty without a file
};

// Reads and parses config.toml: a read failure is kind `io`, a text that is not TOML kind
// `invalid_existing` naming the file; a missing file has no document.
Result<CodexConfigFile> read_codex_config(const UserDirs& dirs);

// The app's view: ours when `model_provider` is exactly "vantrel-app" and that provider's text
// `base_url` is the gateway's; other for any other non-blank `model_provider`; else none.
GatewayState codex_app_gateway_state(const toml::table& values, const BrandProfile& brand);

// The command-line tool's view without its profile: any non-blank `model_provider` other than
// the app's provider points elsewhere.
GatewayState codex_cli_config_gateway_state(const toml::table& values);

// The variable the app's provider names in its `env_key`, when it names one.
std::optional<std::string> codex_app_env_key(const toml::table& values);

// Selects the app's provider in `document` and (re)writes its section from `remote`. Refuses a
// `model_providers` that is not a table (kind `invalid_existing`), before changing anything.
Status apply_codex_app_provider(TomlDocument& document, const CodexRemoteConfig& remote);

// The app's provider section, and `model_providers` when that leaves it empty; true when
// anything was removed.
bool remove_codex_app_provider(TomlDocument& document, const toml::table& values);

}  // namespace qv
