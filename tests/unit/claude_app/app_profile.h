#pragma once
// A throw-away user profile for the desktop app target: fresh home and local application data, a
// PATH folder with nothing in it (so no Windows program is found), and the environment pointing
// at them while the object lives.

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace qv::testing {

class AppProfile {
 public:
  AppProfile() {
    std::filesystem::create_directories(home());
    std::filesystem::create_directories(local());
    std::filesystem::create_directories(bin());
    set("USERPROFILE", home().string());
    set("HOME", home().string());
    set("LOCALAPPDATA", local().string());
    set("PATH", bin().string());
  }
  ~AppProfile() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  AppProfile(const AppProfile&) = delete;
  AppProfile& operator=(const AppProfile&) = delete;

  std::filesystem::path home() const { return root_ / "home"; }
  std::filesystem::path local() const { return root_ / "local"; }
  std::filesystem::path bin() const { return root_ / "bin"; }
  std::filesystem::path library() const { return local() / "Claude-3p" / "configLibrary"; }
  std::filesystem::path index() const { return library() / "_meta.json"; }
  std::filesystem::path entry(const std::string& id) const { return library() / (id + ".json"); }
  std::filesystem::path state() const { return local() / "Quorvane Setup" / "state.json"; }

  static void put(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    write_file(file, text);
  }

  // Every file under the library folder, by name, with its content.
  std::map<std::string, std::string> library_files() const {
    std::map<std::string, std::string> files;
    std::error_code ignored;
    if (!std::filesystem::exists(library(), ignored)) return files;
    for (const auto& item : std::filesystem::directory_iterator(library())) {
      files[item.path().filename().string()] = read_file(item.path());
    }
    return files;
  }

  void set(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.contains(name)) {
      const char* old = ::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }

 private:
  TempDir root_;
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace qv::testing
