#pragma once
// A sandbox for one test: a simulated machine folder, a home, a temporary folder and a PATH that
// holds the chosen programs of the simulated Windows toolbox (tests/fixtures/toolbox) and the
// sandbox's system folder, never the machine's own tools.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/sandbox_programs.h"

namespace qv::testing {

namespace fs = std::filesystem;

inline const std::vector<std::string> kAllToolboxPrograms{"powershell.exe", "cmd", "winget",
                                                          "wt.exe",         "npm", "xdg-open"};

class ScopedEnv {
 public:
  void set(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.contains(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

inline fs::path toolbox_dir() {
  return fs::path(QV_TEST_SOURCE_DIR) / "tests" / "fixtures" / "toolbox";
}

inline std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class ToolboxMachine {
 public:
  explicit ToolboxMachine(const std::vector<std::string>& programs = kAllToolboxPrograms) {
    std::string pattern = (fs::temp_directory_path() / "qv-toolbox-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    for (const auto* sub : {"state", "home", "tmp", "bin", "local"})
      fs::create_directories(root_ / sub);
    make_sandbox_programs(system_bin());
    for (const auto& program : programs) {
      fs::create_symlink(toolbox_dir() / program, root_ / "bin" / program);
    }
    env_.set("QV_TOOLBOX_STATE", state().string());
    env_.set("HOME", home().string());
    env_.set("USERPROFILE", home().string());
    env_.set("LOCALAPPDATA", (root_ / "local").string());
    env_.set("TMPDIR", temp().string());
    env_.set("PATH", (root_ / "bin").string() + ":" + system_bin().string());
  }
  ~ToolboxMachine() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  ToolboxMachine(const ToolboxMachine&) = delete;
  ToolboxMachine& operator=(const ToolboxMachine&) = delete;

  fs::path root() const { return root_; }
  fs::path state() const { return root_ / "state"; }
  fs::path home() const { return root_ / "home"; }
  fs::path temp() const { return root_ / "tmp"; }
  fs::path local_app_data() const { return root_ / "local"; }
  // The system programs a sandbox's PATH ends with (support/sandbox_programs.h).
  fs::path system_bin() const { return root_ / "system-bin"; }
  ScopedEnv& env() { return env_; }

  // Bash run inside the simulated program before its default effect (see the toolbox README).
  void scenario(const std::string& action, const std::string& bash) {
    write_text(state() / "scenario" / (action + ".sh"), bash + "\n");
  }

  // Every recorded call, in order.
  std::vector<nlohmann::json> calls() const {
    std::vector<nlohmann::json> out;
    std::istringstream lines(read_text(state() / "calls.jsonl"));
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty()) out.push_back(nlohmann::json::parse(line));
    }
    return out;
  }

  // Files now in the temporary folder.
  std::vector<fs::path> temp_files() const {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(temp())) out.push_back(entry.path());
    return out;
  }

 private:
  fs::path root_;
  ScopedEnv env_;
};

// A process is gone when /proc no longer lists it or lists it as a zombie (dead, not yet reaped
// by whoever inherited it).
inline bool process_gone(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  std::string text;
  try {
    text.assign(std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    // libstdc++ throws when the read fails; it fails with "No such process" when the process
    // was reaped between the open and the read.
    return true;
  }
  const auto close = text.rfind(')');
  return close == std::string::npos || text.substr(close + 2, 1) == "Z";
}

}  // namespace qv::testing
