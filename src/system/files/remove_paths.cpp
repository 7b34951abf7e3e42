/*
 * Removes the given files and folders in order and stops at the first failure, so the paths before
 * it are already gone by then. Missing ones are skipped, which lets a caller repeat the same list.
 */
#include "system/files/remove_paths.h"

namespace qv {
namespace {

SetupError removal_error(const std::filesystem::path& path, const platform::FileFailure& failure) {
  if (failure.denied_or_busy) return SetupError::of(ErrorKind::in_use);
  return SetupError::of(ErrorKind::failed,
                        SetupError::io(platform::display_path(path), failure.text).text());
}

}  // namespace

Status remove_paths(const std::vector<std::filesystem::path>& paths, platform::FileSystem& fs) {
  for (const auto& path : paths) {
    // Links are not followed: a link to a folder goes to remove_entry, not to remove_tree.
    auto kind = fs.entry_kind(path, /*follow_links=*/false);
    if (!kind) return std::unexpected(removal_error(path, kind.error()));
    if (*kind == platform::EntryKind::missing) continue;
    auto removed =
        *kind == platform::EntryKind::directory ? fs.remove_tree(path) : fs.remove_entry(path);
    if (!removed) return std::unexpected(removal_error(path, removed.error()));
  }
  return {};
}

}  // namespace qv
