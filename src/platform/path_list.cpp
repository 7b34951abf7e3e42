// Both path-list rules are plain text work, compiled on every platform.
#include "platform/process.h"

namespace qv::platform {

std::vector<std::string> split_path_list_windows(std::string_view value) {
  std::vector<std::string> folders;
  std::string current;
  bool quoted = false;
  for (char c : value) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      if (!current.empty()) folders.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) folders.push_back(std::move(current));
  return folders;
}

std::vector<std::string> split_path_list_posix(std::string_view value) {
  std::vector<std::string> folders;
  std::size_t start = 0;
  while (start <= value.size()) {
    std::size_t end = value.find(':', start);
    if (end == std::string_view::npos) end = value.size();
    if (end > start) folders.emplace_back(value.substr(start, end - start));
    start = end + 1;
  }
  return folders;
}

}  // namespace qv::platform
