#include "targets/claude_app_leftovers.h"

#include <set>

#include "net/remote_config.h"
#include "platform/file_system.h"
#include "system/files/own_leftovers.h"
#include "system/files/settings_file.h"
#include "targets/claude_app_library.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// The ids the index lists, ours and the user's; nullopt when its entries cannot be read.
std::optional<std::set<std::string>> listed_ids(const std::optional<Json>& index,
                                                const fs::path& index_path) {
  std::set<std::string> ids;
  if (!index) return ids;
  auto entries = claude_app_entries(*index, index_path);
  if (!entries) return std::nullopt;
  for (const auto& entry : *entries) {
    if (!entry.is_object()) continue;
    auto id = entry.find("id");
    if (id != entry.end() && id->is_string()) ids.insert(id->get<std::string>());
  }
  return ids;
}

bool points_at_gateway(const fs::path& file, const BrandProfile& brand) {
  auto object = load_settings_object(file);
  if (!object) return false;
  auto url = object->find("inferenceGatewayBaseUrl");
  return url != object->end() && url->is_string() &&
         is_gateway_address(url->get_ref<const std::string&>(), brand);
}

std::optional<std::string> text_of(const Json& object, std::string_view name) {
  auto found = object.find(std::string(name));
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

std::vector<NativeText> entries_keeping_key(const fs::path& folder, const std::string& key) {
  std::vector<NativeText> warnings;
  auto index = read_claude_app_index(folder / kClaudeAppIndexName);
  if (!index || !*index) return warnings;
  auto entries = claude_app_entries(**index, folder / kClaudeAppIndexName);
  if (!entries) return warnings;
  for (const auto& entry : *entries) {
    if (!entry.is_object()) continue;
    const auto id = text_of(entry, "id");
    const auto name = text_of(entry, "name");
    if (!id || name == kClaudeAppEntryName) continue;
    const auto file = claude_app_entry_file(folder, *id);
    if (!file) continue;
    auto object = load_settings_object(*file);
    if (!object || text_of(*object, "inferenceGatewayApiKey") != key) continue;
    warnings.emplace_back(TextCode::warning_entry_renamed_keeps_key,
                          NativeText::Params{{"name", Json(name.value_or(*id))},
                                             {"file", Json(platform::display_path(*file))}});
  }
  return warnings;
}

std::vector<std::string> remove_claude_app_leftovers(const fs::path& folder,
                                                     const std::optional<Json>& index,
                                                     const BrandProfile& brand) {
  auto& files = platform::system_file_system();
  std::vector<std::string> removed = remove_own_temporaries(folder, files);
  const auto listed = listed_ids(index, folder / kClaudeAppIndexName);
  if (!listed) return removed;
  auto names = files.list_folder(folder);
  if (!names) return removed;
  for (const auto& name : *names) {
    const std::string text = platform::display_path(name);
    if (!text.ends_with(".json") || text == kClaudeAppIndexName) continue;
    const std::string id = text.substr(0, text.size() - 5);
    if (listed->contains(id)) continue;
    const auto file = claude_app_entry_file(folder, id);
    if (!file) continue;
    auto kind = files.entry_kind(*file, /*follow_links=*/false);
    if (!kind || *kind != platform::EntryKind::regular_file) continue;
    if (!points_at_gateway(*file, brand)) continue;
    if (files.remove_entry(*file)) removed.push_back(platform::display_path(*file));
  }
  return removed;
}

}  // namespace qv
