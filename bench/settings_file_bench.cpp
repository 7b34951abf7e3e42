// One configuration of a 20 KB settings file (read, parse, change, back up, render, write back)
// next to the floor any safe rewrite pays: copying the same bytes to a backup and writing them
// back unchanged.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "system/files/backup.h"
#include "system/files/settings_file.h"

namespace {

namespace fs = std::filesystem;

// A settings file the way heavy users grow them: many permission rules, hooks and variables.
std::string twenty_kilobyte_settings() {
  qv::Json settings = qv::Json::object();
  settings["model"] = "opus";
  qv::Json& env = settings["env"];
  for (int i = 0; i < 20; ++i) env["VARIABLE_" + std::to_string(i)] = "value-" + std::to_string(i);
  settings["permissions"] = {{"allow", qv::Json::array()}, {"deny", qv::Json::array()}};
  settings["hooks"] = {
      {"PostToolUse", {{{"matcher", "Edit|Write"}, {"command", "fmt \"$FILE\""}}}}};
  settings["feedbackSurveyRate"] = 0.05;
  qv::Json& allow = settings["permissions"]["allow"];
  std::string text = qv::render_settings_json(settings);
  // Rules are added until the file reaches 20 KB.
  for (int i = 0; text.size() < 20 * 1024; ++i) {
    allow.push_back("Bash(npm run script-" + std::to_string(i) + ":*)");
    allow.push_back("Read(~/projects/área-" + std::to_string(i) + "/**)");
    text = qv::render_settings_json(settings);
  }
  return text;
}

class SettingsFileFixture : public benchmark::Fixture {
 public:
  void SetUp(const benchmark::State&) override {
    std::random_device random;
    dir_ = fs::temp_directory_path() / ("qv-bench-" + std::to_string(random()));
    fs::create_directories(dir_ / ".claude");
    path_ = dir_ / ".claude" / "settings.json";
    content_ = twenty_kilobyte_settings();
    (void)qv::write_settings_file(path_, content_);
  }
  void TearDown(const benchmark::State&) override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

 protected:
  fs::path dir_;
  fs::path path_;
  std::string content_;
};

BENCHMARK_F(SettingsFileFixture, Configure)(benchmark::State& state) {
  bool flip = false;
  for (auto _ : state) {
    auto settings = qv::load_settings_object(path_);
    if (!settings) {
      state.SkipWithError("read failed");
      break;
    }
    flip = !flip;
    qv::put_member((*settings)["env"], "ANTHROPIC_BASE_URL",
                   flip ? "https://gateway.example/v1" : "https://other.example/v1");
    auto backup = qv::save_settings_object(path_, *settings);
    if (!backup) {
      state.SkipWithError("write failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content_.size()));
  state.counters["file_bytes"] = static_cast<double>(content_.size());
}

BENCHMARK_F(SettingsFileFixture, CopyFloor)(benchmark::State& state) {
  auto& files = qv::platform::system_file_system();
  const fs::path backup = fs::path(path_) += ".bak-copy";
  for (auto _ : state) {
    auto bytes = files.read_file(path_);
    constexpr auto keep = qv::platform::FileAccess::keep;
    if (!bytes || !*bytes || !files.copy_file(path_, backup, keep) ||
        !files.write_file(path_, **bytes, keep)) {
      state.SkipWithError("copy failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content_.size()));
  state.counters["file_bytes"] = static_cast<double>(content_.size());
}

}  // namespace

BENCHMARK_MAIN();
