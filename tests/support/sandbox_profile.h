#pragma once
// A throw-away user profile for target tests: a fresh home, local application data and PATH
// folder (with nothing in it, so no Windows program is found unless a test puts one there), and
// the process environment pointing at them for as long as the object lives.

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace qv::testing {

// Sets (or, with nullopt, removes) one environment variable and restores it afterwards.
class ScopedVariable {
 public:
  ScopedVariable(std::string name, const std::optional<std::string>& value)
      : name_(std::move(name)) {
    if (const char* old = ::getenv(name_.c_str())) old_ = old;
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ~ScopedVariable() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

class SandboxProfile {
 public:
  SandboxProfile()
      : home_(root_ / "home"),
        local_(root_ / "local"),
        path_folder_(root_ / "bin"),
        userprofile_("USERPROFILE", home_.string()),
        home_variable_("HOME", home_.string()),
        localappdata_("LOCALAPPDATA", local_.string()),
        path_("PATH", path_folder_.string()),
        api_key_("ANTHROPIC_API_KEY", std::nullopt) {
    std::filesystem::create_directories(home_);
    std::filesystem::create_directories(local_);
    std::filesystem::create_directories(path_folder_);
  }
  ~SandboxProfile() {
    // Later changes undone newest first, so a variable changed twice gets its first value back.
    while (!changes_.empty()) changes_.pop_back();
  }
  SandboxProfile(const SandboxProfile&) = delete;
  SandboxProfile& operator=(const SandboxProfile&) = delete;

  const std::filesystem::path& root() const { return root_.path(); }
  const std::filesystem::path& home() const { return home_; }
  const std::filesystem::path& local() const { return local_; }
  const std::filesystem::path& path_folder() const { return path_folder_; }
  // Sets (or, with nullopt, removes) a variable until the profile ends.
  void set(std::string name, const std::optional<std::string>& value) {
    changes_.push_back(std::make_unique<ScopedVariable>(std::move(name), value));
  }
  std::filesystem::path settings() const { return home_ / ".claude" / "settings.json"; }
  std::filesystem::path state() const { return local_ / "Quorvane Setup" / "state.json"; }

  static void write(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  static std::optional<std::string> read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Names of the entries of a folder, sorted; empty when it does not exist.
  static std::vector<std::string> entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  TempDir root_;
  std::filesystem::path home_;
  std::filesystem::path local_;
  std::filesystem::path path_folder_;
  ScopedVariable userprofile_;
  ScopedVariable home_variable_;
  ScopedVariable localappdata_;
  ScopedVariable path_;
  ScopedVariable api_key_;
  std::vector<std::unique_ptr<ScopedVariable>> changes_;
};

}  // namespace qv::testing
