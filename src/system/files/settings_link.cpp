/*
 * Builds a warning, for a settings path that is itself a link, that names the file really written.
 */
#include "system/files/settings_link.h"

#include <system_error>

namespace qv {

std::optional<NativeText> written_through_link_warning(const std::filesystem::path& path,
                                                       platform::FileSystem& fs) {
  auto kind = fs.entry_kind(path, /*follow_links=*/false);
  if (!kind || *kind != platform::EntryKind::link) return std::nullopt;
  // Every link on the way followed, as the write followed them.
  std::error_code failed;
  auto target = std::filesystem::weakly_canonical(path, failed);
  // If full resolution fails, the link's direct target is shown; if that cannot be read either,
  // the target is left empty.
  if (failed) target = std::filesystem::read_symlink(path, failed);
  return NativeText(TextCode::warning_settings_link,
                    {{"file", Json(platform::display_path(path))},
                     {"target", Json(failed ? std::string() : platform::display_path(target))}});
}

}  // namespace qv
