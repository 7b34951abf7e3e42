#pragma once
// A sandbox machine for the Codex targets: the simulated Windows toolbox on PATH, a fresh user
// profile, an in-memory per-user environment, and helpers to put a Codex copy of a given version
// in place the way its installer would.

#include <filesystem>
#include <string>

#include "brand/brand_profile.h"
#include "net/remote_config.h"
#include "support/memory_registry.h"
#include "support/recording_sink.h"
#include "support/toolbox_machine.h"
#include "system/processes/process_runner.h"

namespace qv::testing {

inline const ProcessTiming kFastTiming{std::chrono::seconds(60), std::chrono::seconds(20),
                                       std::chrono::seconds(20), std::chrono::milliseconds(10),
                                       std::chrono::seconds(60)};

class CodexSandbox {
 public:
  CodexSandbox() : brand_(BrandProfile::compiled_in()), remote_(built_in_codex_config(brand_)) {
    // npm's launchers land in npm-bin, which is on PATH like a real npm prefix.
    machine_.env().set("PATH", (machine_.root() / "bin").string() + ":" + npm_bin().string() + ":" +
                                   machine_.system_bin().string());
  }

  ToolboxMachine& machine() { return machine_; }
  MemoryRegistry& registry() { return registry_; }
  RecordingSink& sink() { return sink_; }
  const BrandProfile& brand() const { return brand_; }
  CodexRemoteConfig& remote() { return remote_; }

  fs::path home() const { return machine_.home(); }
  fs::path codex_folder() const { return home() / ".codex"; }
  fs::path config_toml() const { return codex_folder() / "config.toml"; }
  fs::path profile() const { return codex_folder() / "vantrel.config.toml"; }
  fs::path state_file() const {
    return machine_.local_app_data() / "Quorvane Setup" / "state.json";
  }
  fs::path npm_bin() const { return machine_.state() / "npm-bin"; }
  fs::path official_bin() const {
    return machine_.local_app_data() / "Programs" / "OpenAI" / "Codex" / "bin";
  }

  // A copy installed by npm that answers `--version` with VERSION.
  void install_npm_copy(const std::string& version) {
    put_stub(npm_bin() / "codex.cmd");
    answer_version("codex.cmd", version);
  }
  // The official copy, with its folder on PATH as its installer leaves it.
  void install_official_copy(const std::string& version) {
    put_stub(official_bin() / "codex.exe");
    answer_version("codex.exe", version);
    machine_.env().set("PATH", official_bin().string() + ":" + std::getenv("PATH"));
  }
  // What the stub named NAME answers to `--version` from now on.
  void answer_version(const std::string& name, const std::string& version) {
    machine_.scenario("tool-" + name, "echo 'codex-cli " + version + "'; exit 0");
  }

  std::string env(const std::string& name) {
    const auto* value = registry_.env(name);
    return value ? value->text : "<absent>";
  }
  void set_env(const std::string& name, const std::string& value) {
    registry_.put_env(name, {platform::RegistryType::text, value, 0, {}});
  }

  std::vector<nlohmann::json> calls_of(const std::string& program) const {
    std::vector<nlohmann::json> out;
    for (auto& call : machine_.calls()) {
      if (call["program"] == program) out.push_back(call["argv"]);
    }
    return out;
  }

  static std::vector<std::string> backups_in(const fs::path& folder, const std::string& name) {
    std::vector<std::string> out;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
      const std::string file = entry.path().filename().string();
      if (file.starts_with(name + ".bak-")) out.push_back(entry.path().string());
    }
    return out;
  }

 private:
  static void put_stub(const fs::path& path) {
    write_text(path,
               "#!/bin/bash\nexec \"" + toolbox_dir().string() + "/tool-stub\" \"$0\" \"$@\"\n");
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
  }

  ToolboxMachine machine_;
  MemoryRegistry registry_;
  RecordingSink sink_;
  BrandProfile brand_;
  CodexRemoteConfig remote_;
};

}  // namespace qv::testing
