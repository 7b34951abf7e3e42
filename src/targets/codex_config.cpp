#include "targets/codex_config.h"

#include "core/utf8.h"
#include "platform/file_system.h"
#include "system/files/settings_file.h"
#include "targets/codex_profile.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

std::optional<std::string_view> text_at(const toml::table& values, std::string_view key) {
  if (auto value = values[key].value<std::string_view>()) return *value;
  return std::nullopt;
}

const toml::table* app_provider_table(const toml::table& values) {
  return values["model_providers"][kCodexAppProvider].as_table();
}

bool blank(std::string_view text) {
  return utf8::trim_white_space(text).empty();
}

}  // namespace

fs::path codex_folder(const UserDirs& dirs) {
  return dirs.home / ".codex";
}

fs::path codex_config_path(const UserDirs& dirs) {
  return codex_folder(dirs) / "config.toml";
}

fs::path codex_profile_path(const UserDirs& dirs, std::string_view profile) {
  return codex_folder(dirs) / platform::path_from_utf8(codex_profile_file_name(profile));
}

bool codex_cli_profile_exists(const UserDirs& dirs) {
  auto kind = platform::system_file_system().entry_kind(codex_profile_path(dirs, kCodexProfileName),
                                                        /*follow_links=*/true);
  return kind && *kind != platform::EntryKind::missing;
}

Result<CodexConfigFile> read_codex_config(const UserDirs& dirs) {
  CodexConfigFile file;
  file.path = codex_config_path(dirs);
  auto text = read_optional_text(file.path);
  if (!text) return std::unexpected(std::move(text.error()));
  if (!*text) return file;
  auto document = TomlDocument::parse(**text, platform::display_path(file.path));
  if (!document) return std::unexpected(std::move(document.error()));
  auto values = document->values();
  if (!values) return std::unexpected(std::move(values.error()));
  file.values = std::move(*values);
  file.document = std::move(*document);
  return file;
}

GatewayState codex_app_gateway_state(const toml::table& values, const BrandProfile& brand) {
  const auto provider = text_at(values, "model_provider");
  if (provider && *provider == kCodexAppProvider) {
    if (const auto* table = app_provider_table(values)) {
      const auto base_url = (*table)["base_url"].value<std::string_view>();
      if (base_url && is_gateway_address(*base_url, brand)) return GatewayState::ours;
    }
  }
  return provider && !blank(*provider) ? GatewayState::other : GatewayState::none;
}

GatewayState codex_cli_config_gateway_state(const toml::table& values) {
  const auto provider = text_at(values, "model_provider");
  if (!provider || blank(*provider) || *provider == kCodexAppProvider) return GatewayState::none;
  return GatewayState::other;
}

std::optional<std::string> codex_app_env_key(const toml::table& values) {
  if (const auto* table = app_provider_table(values)) {
    if (auto name = (*table)["env_key"].value<std::string>()) return name;
  }
  return std::nullopt;
}

Status apply_codex_app_provider(TomlDocument& document, const CodexRemoteConfig& remote) {
  // Edited on a copy: a refused file must come out of this unchanged.
  TomlDocument edited = document;
  edited.set_text("model", remote.model);
  edited.set_text("model_provider", kCodexAppProvider);
  if (auto parent = edited.prepare_section_parent("model_providers"); !parent) return parent;
  edited.remove({"model_providers", std::string(kCodexAppProvider)});
  edited.add_section("model_providers", kCodexAppProvider,
                     {{"name", std::string(kCodexProviderDisplayName)},
                      {"base_url", remote.base_url},
                      {"wire_api", remote.wire_api},
                      {"env_key", remote.env_key}});
  document = std::move(edited);
  return {};
}

bool remove_codex_app_provider(TomlDocument& document, const toml::table& values) {
  const auto* providers = values["model_providers"].as_table();
  if (providers == nullptr || !providers->contains(kCodexAppProvider)) return false;
  document.remove({"model_providers", std::string(kCodexAppProvider)});
  document.remove_empty_table("model_providers");
  return true;
}

}  // namespace qv
