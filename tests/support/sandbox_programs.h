#pragma once
// A sandbox's system folder for the native tests: links to the system programs named in
// tests/support/sandbox-programs.txt (the page and shell suites build the same folder), which a
// test's PATH holds instead of /usr/local/bin, /usr/bin and /bin, so no test sees the machine's own
// Claude Code or Codex.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qv::testing {

// Makes `dir` the system folder: a link to the first program of each listed name found on the
// test's PATH or in the usual system folders. A program this machine lacks stays missing.
inline void make_sandbox_programs(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  fs::create_directories(dir);
  std::vector<fs::path> folders;
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    fs::path folder = path.substr(start, end - start);
    if (folder.is_absolute()) folders.push_back(folder);
    start = end + 1;
  }
  for (const char* usual : {"/usr/local/bin", "/usr/bin", "/bin"}) folders.emplace_back(usual);
  std::ifstream list(fs::path(QV_TEST_SOURCE_DIR) / "tests" / "support" / "sandbox-programs.txt");
  for (std::string line; std::getline(list, line);) {
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    const std::string name = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
    for (const fs::path& folder : folders) {
      const fs::path candidate = folder / name;
      std::error_code ec;
      if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) {
        fs::create_symlink(candidate, dir / name);
        break;
      }
    }
  }
}

}  // namespace qv::testing
