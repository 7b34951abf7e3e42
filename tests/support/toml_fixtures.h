#pragma once
// The corpus of config.toml files under tests/fixtures/toml.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace qv::testing {

struct TomlFixture {
  std::string name;
  std::string text;
};

inline std::filesystem::path toml_fixture_dir() {
  // The source tree as the build names it: __FILE__ may be relative (a compiler cache rewrites
  // paths), and a test's working folder is the build tree.
  return std::filesystem::path(QV_TEST_SOURCE_DIR) / "tests" / "fixtures" / "toml";
}

inline std::vector<TomlFixture> toml_fixtures() {
  std::vector<TomlFixture> out;
  for (const auto& entry : std::filesystem::directory_iterator(toml_fixture_dir())) {
    if (entry.path().extension() != ".toml") continue;
    out.push_back({entry.path().filename().string(), read_file(entry.path())});
  }
  std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.name < b.name; });
  return out;
}

}  // namespace qv::testing
