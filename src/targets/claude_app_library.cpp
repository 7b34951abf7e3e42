#include "targets/claude_app_library.h"

#include <algorithm>
#include <utility>

#include "core/utf8.h"
#include "platform/file_system.h"
#include "system/files/settings_file.h"
#include "system/formats/ordered_object.h"
#include "system/formats/settings_json.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

bool is_own_entry(const Json& entry) {
  if (!entry.is_object()) return false;
  auto name = entry.find("name");
  return name != entry.end() && name->is_string() &&
         name->get_ref<const std::string&>() == kClaudeAppEntryName;
}

std::optional<std::string> text_member(const Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto found = object.find(std::string(key));
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

fs::path claude_app_library_folder(const UserDirs& dirs) {
  return dirs.local_app_data / "Claude-3p" / "configLibrary";
}

fs::path claude_app_packaged_library_folder(const UserDirs& dirs) {
  return dirs.local_app_data / "Packages" / "Claude_pzs8sxrjxfjjc" / "LocalCache" / "Local" /
         "Claude-3p" / "configLibrary";
}

std::optional<fs::path> claude_app_entry_file(const fs::path& folder, std::string_view id) {
  if (id.empty() || id == "." || id == "..") return std::nullopt;
  if (id.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos) {
    return std::nullopt;
  }
  return folder / platform::path_from_utf8(std::string(id) + ".json");
}

Result<std::optional<Json>> read_claude_app_index(const fs::path& path) {
  auto text = read_optional_text(path);
  if (!text) return std::unexpected(std::move(text.error()));
  if (!*text) return std::optional<Json>();
  auto object = parse_settings_object(*text, path);
  if (!object) return std::unexpected(std::move(object.error()));
  return std::optional<Json>(std::move(*object));
}

std::optional<std::string> applied_entry_id(const Json& index) {
  return text_member(index, "appliedId");
}

GatewayState claude_app_gateway_state(const std::optional<Json>& index) {
  if (!index) return GatewayState::none;
  const auto applied = applied_entry_id(*index);
  if (!applied) return GatewayState::none;
  auto entries = index->find("entries");
  if (entries == index->end() || !entries->is_array()) return GatewayState::other;
  const bool ours = std::any_of(entries->begin(), entries->end(), [&](const Json& entry) {
    return is_own_entry(entry) && text_member(entry, "id") == applied;
  });
  return ours ? GatewayState::ours : GatewayState::other;
}

Result<KeyState> claude_app_key_state(const fs::path& folder, const std::optional<Json>& index) {
  if (!index) return KeyState{};
  const auto applied = applied_entry_id(*index);
  if (!applied) return KeyState{};

  const auto file = claude_app_entry_file(folder, *applied);
  if (!file) return KeyState{std::nullopt, IncompleteReason::missing_profile_file};
  auto text = read_optional_text(*file);
  if (!text && text.error().kind() == ErrorKind::invalid_existing) {
    return KeyState{std::nullopt, IncompleteReason::profile_unreadable};
  }
  if (!text) return std::unexpected(std::move(text.error()));
  if (!*text) return KeyState{std::nullopt, IncompleteReason::missing_profile_file};
  const auto entry = parse_json_object(**text);
  if (!entry) return KeyState{std::nullopt, IncompleteReason::profile_unreadable};

  auto key = text_member(*entry, "inferenceGatewayApiKey");
  if (!key || utf8::trim_white_space(*key).empty()) {
    return KeyState{std::nullopt, IncompleteReason::missing_api_key};
  }
  return KeyState{std::move(key), std::nullopt};
}

Json claude_app_entry_document(const std::string& base_url, const std::string& key,
                               const std::vector<std::string>& models) {
  Json entry = Json::object();
  entry["inferenceProvider"] = "gateway";
  entry["inferenceCredentialKind"] = "static";
  entry["inferenceGatewayBaseUrl"] = base_url;
  entry["inferenceGatewayApiKey"] = key;
  entry["inferenceGatewayAuthScheme"] = "x-api-key";
  entry["inferenceModels"] = models;
  return entry;
}

Result<Json> claude_app_entries(const Json& index, const fs::path& index_path) {
  auto found = index.find("entries");
  if (found == index.end() || found->is_null()) return Json::array();
  if (!found->is_array()) {
    return fail(ErrorKind::invalid_existing, platform::display_path(index_path));
  }
  return *found;
}

std::vector<std::string> claude_app_own_ids(const Json& entries) {
  std::vector<std::string> ids;
  for (const Json& entry : entries) {
    if (!is_own_entry(entry)) continue;
    if (auto id = text_member(entry, "id")) ids.push_back(std::move(*id));
  }
  return ids;
}

std::vector<std::string> apply_claude_app_entry(Json& index, Json entries,
                                                const std::string& new_id) {
  std::vector<std::string> dropped = claude_app_own_ids(entries);
  remove_member(index, "entries");
  Json kept = Json::array();
  for (Json& entry : entries) {
    if (!is_own_entry(entry)) kept.push_back(std::move(entry));
  }
  Json own = Json::object();
  own["id"] = new_id;
  own["name"] = kClaudeAppEntryName;
  kept.push_back(std::move(own));
  put_member(index, "appliedId", new_id);
  put_member(index, "entries", std::move(kept));
  return dropped;
}

void remove_claude_app_entries(Json& index, const Json& entries,
                               const std::optional<std::string>& previous_applied_id) {
  const std::vector<std::string> own_ids = claude_app_own_ids(entries);
  Json others = Json::array();
  for (const Json& entry : entries) {
    if (!is_own_entry(entry)) others.push_back(entry);
  }

  const auto applied = applied_entry_id(index);
  if (applied && std::find(own_ids.begin(), own_ids.end(), *applied) != own_ids.end()) {
    remove_member(index, "appliedId");
    const bool previous_exists =
        previous_applied_id && std::any_of(others.begin(), others.end(), [&](const Json& entry) {
          return text_member(entry, "id") == previous_applied_id;
        });
    if (previous_exists) put_member(index, "appliedId", *previous_applied_id);
  }
  put_member(index, "entries", std::move(others));
}

}  // namespace qv
