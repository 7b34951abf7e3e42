#pragma once
// The Claude desktop app's configuration library: the index "_meta.json" (which entries exist and
// which one is applied) and one file per entry, named after the entry's id. Our entry is the one
// named "Quorvane"; every other entry belongs to the user or to other tools and is never changed.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/reports.h"
#include "core/setup_error.h"
#include "system/files/user_dirs.h"

namespace qv {

inline constexpr std::string_view kClaudeAppEntryName = "Quorvane";
inline constexpr std::string_view kClaudeAppIndexName = "_meta.json";

std::filesystem::path claude_app_library_folder(const UserDirs& dirs);

// The packaged app's own copy of the library. Its package excludes Claude-3p from write
// virtualization with an element that only builds from 20348 (Windows 11) honour; below that the
// app's writes land in the package's LocalCache and, once that copy exists, the app reads it.
std::filesystem::path claude_app_packaged_library_folder(const UserDirs& dirs);
inline constexpr std::uint32_t kFirstBuildExcludingTheLibrary = 20348;

// The file of the entry with this id, or nullopt when the id cannot name a file inside the
// folder (empty, ".", "..", or holding a path separator, a drive colon or NUL): such an id is
// never read, written or deleted, so the index cannot steer us outside the library.
std::optional<std::filesystem::path> claude_app_entry_file(const std::filesystem::path& folder,
                                                           std::string_view id);

// The index as it is on disk; nullopt when there is none. Unreadable: `io`; not a JSON object:
// `invalid_existing`.
Result<std::optional<Json>> read_claude_app_index(const std::filesystem::path& path);

// The text "appliedId", if the index has one.
std::optional<std::string> applied_entry_id(const Json& index);

// ours when "appliedId" names one of our entries, none without an index or applied id, else other.
GatewayState claude_app_gateway_state(const std::optional<Json>& index);

// The key of the applied entry's file, or why there is none.
Result<KeyState> claude_app_key_state(const std::filesystem::path& folder,
                                      const std::optional<Json>& index);

// The content of the entry file we write; `models` are the routes, the default first.
Json claude_app_entry_document(const std::string& base_url, const std::string& key,
                               const std::vector<std::string>& models);

// The index's "entries" as an array (absent or null: empty); any other type: `invalid_existing`
// naming the index file.
Result<Json> claude_app_entries(const Json& index, const std::filesystem::path& index_path);

// Our entries replaced by the single new one, which becomes the applied entry. Answers the ids of
// the entries dropped, in index order. `entries` comes from claude_app_entries.
std::vector<std::string> apply_claude_app_entry(Json& index, Json entries,
                                                const std::string& new_id);

// The ids of our entries, in index order.
std::vector<std::string> claude_app_own_ids(const Json& entries);

// Our entries taken out of the index. When one of them was applied, the entry applied before us is
// applied again if it still exists; otherwise "appliedId" goes.
void remove_claude_app_entries(Json& index, const Json& entries,
                               const std::optional<std::string>& previous_applied_id);

}  // namespace qv
