#pragma once
// The sandbox profile with the desktop app's configuration library in it.

#include <filesystem>
#include <map>
#include <string>

#include "support/sandbox_profile.h"

namespace qv::testing {

class AppProfile : public SandboxProfile {
 public:
  std::filesystem::path bin() const { return path_folder(); }
  std::filesystem::path library() const { return local() / "Claude-3p" / "configLibrary"; }
  std::filesystem::path index() const { return library() / "_meta.json"; }
  std::filesystem::path entry(const std::string& id) const { return library() / (id + ".json"); }

  static void put(const std::filesystem::path& file, const std::string& text) { write(file, text); }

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
};

}  // namespace qv::testing
