/*
 * Removes the program's own temporary files from a folder through the file system layer, and
 * enters the removed paths in a configure report.
 */
#include "system/files/own_leftovers.h"

namespace qv {

std::vector<std::string> remove_own_temporaries(const std::filesystem::path& folder,
                                                platform::FileSystem& fs) {
  std::vector<std::string> removed;
  for (const auto& path : fs.remove_own_temporaries(folder)) {
    removed.push_back(platform::display_path(path));
  }
  return removed;
}

void report_removed_leftovers(ConfigureReport& report, const std::vector<std::string>& removed) {
  // With nothing removed, the report's changed flag keeps the value earlier steps gave it.
  if (removed.empty()) return;
  report.changed = true;
  report.files.insert(report.files.end(), removed.begin(), removed.end());
  // They are gone: the page lists only files that exist.
  report.deleted.insert(report.deleted.end(), removed.begin(), removed.end());
}

}  // namespace qv
