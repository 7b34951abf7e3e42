#include "targets/claude_cli.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "net/remote_config.h"
#include "platform/file_system.h"
#include "support/sandbox_profile.h"
#include "system/ordered_object.h"
#include "system/settings_json.h"
#include "system/state_file.h"
#include "targets/record_recovery.h"
#include "unit/system/fault_file_system.h"

namespace qv {
namespace {

using testing::SandboxProfile;
using testing::ScopedVariable;

class RecordingSink final : public ProgressSink {
 public:
  using ProgressSink::emit;
  void emit(const ProgressEvent& event) override { events.push_back(event); }
  std::expected<void, std::string> open_url(const std::string& address) override {
    opened.push_back(address);
    return {};
  }
  std::vector<ProgressEvent> events;
  std::vector<std::string> opened;
};

const BrandProfile& brand() {
  return BrandProfile::compiled_in();
}

ClaudeRemoteConfig document_config() {
  ClaudeRemoteConfig config;
  config.base_url = brand().gateway_base_url;
  config.env = Json::parse(R"({"ANTHROPIC_MODEL": "Opus 5.5", "ANTHROPIC_SMALL_FAST_MODEL": 5})");
  return config;
}

class ClaudeCliTargetTest : public ::testing::Test {
 protected:
  ClaudeCliTarget target_{brand(), [this] { return remote_; }};
  SandboxProfile profile_;
  ClaudeRemoteConfig remote_ = document_config();
  RecordingSink sink_;

  std::string display(const std::filesystem::path& path) { return platform::display_path(path); }
};

TEST_F(ClaudeCliTargetTest, ConfigureWithoutSettingsFileCreatesOnlyTheEnvMember) {
  auto report = target_.configure("sk-live-1234", sink_);
  ASSERT_TRUE(report) << report.error().message();

  EXPECT_EQ(SandboxProfile::read(profile_.settings()),
            "{\n"
            "  \"env\": {\n"
            "    \"ANTHROPIC_MODEL\": \"Opus 5.5\",\n"
            "    \"ANTHROPIC_SMALL_FAST_MODEL\": 5,\n"
            "    \"ANTHROPIC_BASE_URL\": \"" +
                brand().gateway_base_url +
                "\",\n"
                "    \"ANTHROPIC_AUTH_TOKEN\": \"sk-live-1234\"\n"
                "  }\n"
                "}\n");
  EXPECT_EQ(SandboxProfile::read(profile_.state()),
            "{\n"
            "  \"claude_cli\": {\n"
            "    \"previous\": {},\n"
            "    \"written\": [\n"
            "      \"ANTHROPIC_MODEL\",\n"
            "      \"ANTHROPIC_SMALL_FAST_MODEL\",\n"
            "      \"ANTHROPIC_BASE_URL\",\n"
            "      \"ANTHROPIC_AUTH_TOKEN\"\n"
            "    ]\n"
            "  }\n"
            "}\n");
  EXPECT_TRUE(report->changed);
  EXPECT_EQ(report->files, std::vector<std::string>{display(profile_.settings())});
  EXPECT_TRUE(report->backups.empty());
  EXPECT_TRUE(report->warnings.empty());
  EXPECT_FALSE(report->restart_required);
  EXPECT_TRUE(sink_.events.empty());
}

// A user's own file: configured twice with different keys, detected, then unconfigured.
TEST_F(ClaudeCliTargetTest, RoundTripGivesBackTheUsersFileExactly) {
  const std::string original =
      "{\n"
      "  \"model\": \"opus\",\n"
      "  \"env\": {\n"
      "    \"ANTHROPIC_MODEL\": \"claude-own\",\n"
      "    \"ANTHROPIC_BASE_URL\": \"https://proxy.example\",\n"
      "    \"HTTP_PROXY\": \"http://p:3128\"\n"
      "  },\n"
      "  \"permissions\": {\n"
      "    \"allow\": []\n"
      "  }\n"
      "}\n";
  SandboxProfile::write(profile_.settings(), original);
  ASSERT_EQ(target_.gateway_state(), GatewayState::other);

  auto first = target_.configure("sk-first", sink_);
  ASSERT_TRUE(first) << first.error().message();
  ASSERT_EQ(first->backups.size(), 1u);
  EXPECT_EQ(SandboxProfile::read(platform::path_from_utf8(first->backups[0])), original);
  EXPECT_EQ(target_.gateway_state(), GatewayState::ours);

  remote_.env = Json::parse(R"({"ANTHROPIC_DEFAULT_HAIKU_MODEL": "Haiku"})");
  auto second = target_.configure("sk-second", sink_);
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_EQ(SandboxProfile::read(profile_.settings()),
            "{\n"
            "  \"model\": \"opus\",\n"
            "  \"env\": {\n"
            "    \"ANTHROPIC_MODEL\": \"Opus 5.5\",\n"
            "    \"ANTHROPIC_BASE_URL\": \"" +
                brand().gateway_base_url +
                "\",\n"
                "    \"HTTP_PROXY\": \"http://p:3128\",\n"
                "    \"ANTHROPIC_SMALL_FAST_MODEL\": 5,\n"
                "    \"ANTHROPIC_AUTH_TOKEN\": \"sk-second\",\n"
                "    \"ANTHROPIC_DEFAULT_HAIKU_MODEL\": \"Haiku\"\n"
                "  },\n"
                "  \"permissions\": {\n"
                "    \"allow\": []\n"
                "  }\n"
                "}\n");
  auto key = target_.key_state();
  ASSERT_TRUE(key);
  EXPECT_EQ(key->key, "sk-second");
  EXPECT_EQ(key->incomplete, std::nullopt);

  auto removed = target_.unconfigure(sink_);
  ASSERT_TRUE(removed) << removed.error().message();
  EXPECT_TRUE(removed->changed);
  EXPECT_EQ(removed->files, std::vector<std::string>{display(profile_.settings())});
  EXPECT_EQ(removed->backups.size(), 1u);
  EXPECT_TRUE(removed->warnings.empty());
  // The first configuration's saved values, not the application's own, come back.
  EXPECT_EQ(SandboxProfile::read(profile_.settings()),
            "{\n"
            "  \"model\": \"opus\",\n"
            "  \"env\": {\n"
            "    \"HTTP_PROXY\": \"http://p:3128\",\n"
            "    \"ANTHROPIC_MODEL\": \"claude-own\",\n"
            "    \"ANTHROPIC_BASE_URL\": \"https://proxy.example\"\n"
            "  },\n"
            "  \"permissions\": {\n"
            "    \"allow\": []\n"
            "  }\n"
            "}\n");
  EXPECT_EQ(SandboxProfile::read(profile_.state()), "{}\n");
  EXPECT_EQ(target_.gateway_state(), GatewayState::other);

  // Nothing of ours is left, so a second unconfigure changes nothing.
  const auto before = SandboxProfile::entries(profile_.settings().parent_path());
  auto again = target_.unconfigure(sink_);
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->changed);
  EXPECT_TRUE(again->files.empty());
  EXPECT_EQ(SandboxProfile::entries(profile_.settings().parent_path()), before);
  EXPECT_TRUE(sink_.events.empty());
}

// The document leaves out a model name the user set themselves: configure keeps their value, and
// unconfigure, which always removes the built-in model names, must put it back.
TEST_F(ClaudeCliTargetTest, UnconfigureGivesBackAModelNameTheDocumentLeftOut) {
  const std::string original =
      "{\n"
      "  \"env\": {\n"
      "    \"ANTHROPIC_MODEL\": \"claude-own\",\n"
      "    \"ANTHROPIC_DEFAULT_OPUS_MODEL\": \"my-opus\"\n"
      "  }\n"
      "}\n";
  SandboxProfile::write(profile_.settings(), original);
  remote_.env = Json::parse(R"({"ANTHROPIC_MODEL": "Opus 5.5"})");

  auto configured = target_.configure("sk-live-1234", sink_);
  ASSERT_TRUE(configured) << configured.error().message();
  const Json env = Json::parse(SandboxProfile::read(profile_.settings()).value())["env"];
  EXPECT_EQ(env["ANTHROPIC_DEFAULT_OPUS_MODEL"], "my-opus");
  EXPECT_EQ(env["ANTHROPIC_MODEL"], "Opus 5.5");

  auto removed = target_.unconfigure(sink_);
  ASSERT_TRUE(removed) << removed.error().message();
  EXPECT_TRUE(removed->changed);
  EXPECT_EQ(SandboxProfile::read(profile_.settings()), original);
  EXPECT_EQ(SandboxProfile::read(profile_.state()), "{}\n");
}

struct WarningCase {
  const char* name;
  std::optional<std::string> api_key_variable;
  std::optional<NativeText> remote_warning;
  std::vector<std::string> expected;
};

TEST_F(ClaudeCliTargetTest, ConfigureWarnsAboutTheConflictingVariableThenTheFallback) {
  const std::string conflict = NativeText(TextCode::warning_api_key_conflict).portuguese();
  const NativeText fallback_text(
      TextCode::warning_built_in_config,
      {{"error", SetupError::of(ErrorKind::invalid_remote_config, "baseUrl").text().to_json()}});
  const std::string fallback =
      "Não foi possível baixar a configuração do site; usada a "
      "configuração embutida (A configuração baixada está incompleta: "
      "baseUrl)";
  const WarningCase cases[] = {
      {"neither", std::nullopt, std::nullopt, {}},
      {"variable set", "sk-ant-xyz", std::nullopt, {conflict}},
      {"variable set but empty", "", std::nullopt, {conflict}},
      {"fallback only", std::nullopt, fallback_text, {fallback}},
      {"both, conflict first", "x", fallback_text, {conflict, fallback}},
  };
  for (const auto& c : cases) {
    ScopedVariable variable("ANTHROPIC_API_KEY", c.api_key_variable);
    remote_.warning = c.remote_warning;
    auto report = target_.configure("sk-1", sink_);
    ASSERT_TRUE(report) << c.name;
    EXPECT_EQ(report->warnings, c.expected) << c.name;
    ASSERT_EQ(report->warning_details.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(report->warning_details[i].portuguese(), c.expected[i]) << c.name;
    }
  }
  EXPECT_EQ(conflict,
            "A variável ANTHROPIC_API_KEY está definida e pode conflitar. Remova-a e rode /logout "
            "no Claude Code");
}

// A settings file nested `depth` levels deep: arrays in one variable of "env".
std::string env_value_nested(std::size_t depth) {
  return "{\"env\": {\"ANTHROPIC_MODEL\": " + std::string(depth - 2, '[') +
         std::string(depth - 2, ']') + "}}";
}

struct InvalidCase {
  const char* name;
  std::string content;
  bool detection_fails;  // false: detection reads it as not configured
};

// Nothing that cannot be read safely is ever rewritten: no backup, no state, same bytes.
TEST_F(ClaudeCliTargetTest, InvalidSettingsAreNeverTouched) {
  const InvalidCase cases[] = {
      {"truncated JSON", "{\"env\": {\"ANTHROPIC_BASE_URL\": ", true},
      {"an array", "[]", true},
      {"null", "null", true},
      {"a string", "\"settings\"", true},
      {"env of text", "{\"env\": \"ANTHROPIC_BASE_URL=https://127.0.0.1:47803\"}", false},
      {"env as an array", "{\"env\": [\"ANTHROPIC_AUTH_TOKEN\"]}", false},
      {"text after a NUL byte", std::string("{\"env\": {}}") + '\0' + "{\"env\": {\"A\": \"1\"}}",
       true},
      {"nested one level too deep", env_value_nested(kMaxSettingsDepth + 1), true},
      {"nested 5000 levels", env_value_nested(5000), true},
  };
  for (const auto& c : cases) {
    SandboxProfile::write(profile_.settings(), c.content);

    auto configured = target_.configure("sk-1", sink_);
    ASSERT_FALSE(configured) << c.name;
    EXPECT_EQ(configured.error().kind(), ErrorKind::invalid_existing) << c.name;
    EXPECT_EQ(configured.error().detail(), display(profile_.settings())) << c.name;

    auto gateway = target_.gateway_state();
    auto key = target_.key_state();
    auto unconfigured = target_.unconfigure(sink_);
    if (c.detection_fails) {
      ASSERT_FALSE(gateway) << c.name;
      EXPECT_EQ(gateway.error().kind(), ErrorKind::invalid_existing) << c.name;
      ASSERT_FALSE(key) << c.name;
      EXPECT_EQ(key.error().kind(), ErrorKind::invalid_existing) << c.name;
      ASSERT_FALSE(unconfigured) << c.name;
      EXPECT_EQ(unconfigured.error().kind(), ErrorKind::invalid_existing) << c.name;
    } else {
      EXPECT_EQ(gateway, GatewayState::none) << c.name;
      ASSERT_TRUE(key) << c.name;
      EXPECT_EQ(key->incomplete, IncompleteReason::missing_api_key) << c.name;
      ASSERT_TRUE(unconfigured) << c.name;
      EXPECT_FALSE(unconfigured->changed) << c.name;
    }

    EXPECT_EQ(SandboxProfile::read(profile_.settings()), c.content) << c.name;
    EXPECT_EQ(SandboxProfile::entries(profile_.settings().parent_path()),
              std::vector<std::string>{"settings.json"})
        << c.name;
    EXPECT_FALSE(std::filesystem::exists(profile_.state())) << c.name;
  }
}

// Values nested as deep as the app accepts, from the user's file and from the site's document,
// are written, remembered in the state file (one level deeper) and given back on removal.
TEST_F(ClaudeCliTargetTest, ValuesNestedToTheLimitSurviveTheRoundTrip) {
  const Json deepest = Json::parse(env_value_nested(kMaxSettingsDepth))["env"]["ANTHROPIC_MODEL"];
  Json users = Json::object();
  put_member(users["env"], "HTTP_PROXY", "http://p:3128");
  put_member(users["env"], "ANTHROPIC_MODEL", deepest);
  const std::string original = render_settings_json(users);
  SandboxProfile::write(profile_.settings(), original);
  put_member(remote_.env, "ANTHROPIC_SMALL_FAST_MODEL", deepest);

  auto configured = target_.configure("sk-deep", sink_);
  ASSERT_TRUE(configured) << configured.error().message();
  EXPECT_EQ(target_.gateway_state(), GatewayState::ours);
  EXPECT_EQ(target_.key_state()->key, "sk-deep");
  const auto state =
      parse_json_object(SandboxProfile::read(profile_.state()).value_or(""), kMaxJsonDepth);
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ((*state)["claude_cli"]["previous"]["ANTHROPIC_MODEL"], deepest);

  auto removed = target_.unconfigure(sink_);
  ASSERT_TRUE(removed) << removed.error().message();
  EXPECT_EQ(SandboxProfile::read(profile_.settings()), original);
}

TEST_F(ClaudeCliTargetTest, UnwritableStateFileLeavesTheToolsFileUntouched) {
  const std::string original = "{\"env\": {\"ANTHROPIC_MODEL\": \"mine\"}}";
  SandboxProfile::write(profile_.settings(), original);
  // A file where the application's folder should be: the state file cannot be written.
  SandboxProfile::write(profile_.local() / "Quorvane Setup", "not a folder");

  auto report = target_.configure("sk-1", sink_);
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().kind(), ErrorKind::io);
  EXPECT_EQ(SandboxProfile::read(profile_.settings()), original);
  EXPECT_EQ(SandboxProfile::entries(profile_.settings().parent_path()),
            std::vector<std::string>{"settings.json"});
}

TEST_F(ClaudeCliTargetTest, UnconfigureLeavesAToolPointedElsewhereAndItsRecordAlone) {
  const std::string state = "{\"claude_cli\": {\"previous\": {\"A\": \"1\"}}}";
  SandboxProfile::write(profile_.state(), state);
  const std::string elsewhere =
      "{\"env\": {\"ANTHROPIC_BASE_URL\": \"https://api.anthropic.com\", "
      "\"ANTHROPIC_AUTH_TOKEN\": \"sk-ant\", \"ANTHROPIC_MODEL\": \"Opus 5.5\"}}";
  for (const std::optional<std::string>& content :
       {std::optional<std::string>(), std::optional<std::string>(elsewhere)}) {
    if (content) SandboxProfile::write(profile_.settings(), *content);
    auto report = target_.unconfigure(sink_);
    ASSERT_TRUE(report);
    EXPECT_FALSE(report->changed);
    EXPECT_TRUE(report->files.empty() && report->backups.empty() && report->warnings.empty());
    EXPECT_EQ(SandboxProfile::read(profile_.settings()), content);
    EXPECT_EQ(SandboxProfile::read(profile_.state()), state);
  }
}

TEST_F(ClaudeCliTargetTest, FindsTheCommandOnPathOrInTheNativeFolder) {
  EXPECT_EQ(target_.installation_state(), InstallState::not_installed);
  auto absent = target_.open();
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().kind(), ErrorKind::not_installed);
  auto uninstall = target_.uninstall(sink_);
  ASSERT_TRUE(uninstall);
  EXPECT_EQ(uninstall->status, UninstallStatus::already_absent);

  SandboxProfile::write(profile_.path_folder() / "claude.cmd", "@echo off\r\n");
  EXPECT_EQ(target_.installation_state(), InstallState::installed);
  std::filesystem::remove(profile_.path_folder() / "claude.cmd");

  SandboxProfile::write(profile_.home() / ".local" / "bin" / "claude.exe", "MZ");
  EXPECT_EQ(target_.installation_state(), InstallState::installed);
  auto install = target_.install(sink_);
  ASSERT_TRUE(install);
  EXPECT_EQ(install->status, InstallStatus::already_installed);
  EXPECT_TRUE(install->warnings.empty());
  EXPECT_TRUE(sink_.events.empty());
}

TEST_F(ClaudeCliTargetTest, UninstallRemovesTheNativeInstallAndVerifies) {
  const auto exe = profile_.home() / ".local" / "bin" / "claude.exe";
  const auto data = profile_.home() / ".local" / "share" / "claude";
  SandboxProfile::write(exe, "MZ");
  SandboxProfile::write(data / "versions" / "2.0.1", "binary");

  auto report = target_.uninstall(sink_);
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_EQ(report->status, UninstallStatus::uninstalled);
  EXPECT_TRUE(report->warnings.empty());
  EXPECT_FALSE(std::filesystem::exists(exe));
  EXPECT_FALSE(std::filesystem::exists(data));

  // Native files beside an npm launcher: the native files go, the launcher still answers.
  SandboxProfile::write(exe, "MZ");
  SandboxProfile::write(profile_.path_folder() / "claude.cmd", "@echo off\r\n");
  auto still = target_.uninstall(sink_);
  ASSERT_FALSE(still);
  EXPECT_EQ(still.error().kind(), ErrorKind::failed);
  EXPECT_EQ(still.error().message(),
            "A desinstalação falhou: A ferramenta continua instalada depois da desinstalação");
  EXPECT_FALSE(std::filesystem::exists(exe));
  EXPECT_TRUE(sink_.events.empty());
}

TEST_F(ClaudeCliTargetTest, CloseAndRestartAreUnsupported) {
  for (auto result : {target_.close(), target_.restart()}) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), ErrorKind::unsupported);
  }
}

TEST(ClaudeCliTargetWithoutHome, EveryOperationFailsWithPaths) {
  SandboxProfile profile;
  ScopedVariable userprofile("USERPROFILE", "");
  ScopedVariable home("HOME", std::nullopt);
  ClaudeCliTarget target(brand(), [] { return document_config(); });
  RecordingSink sink;
  auto kind_of = [](const auto& result) {
    return result ? std::optional<ErrorKind>() : std::optional(result.error().kind());
  };
  EXPECT_EQ(kind_of(target.installation_state()), ErrorKind::paths);
  EXPECT_EQ(kind_of(target.gateway_state()), ErrorKind::paths);
  EXPECT_EQ(kind_of(target.key_state()), ErrorKind::paths);
  EXPECT_EQ(kind_of(target.configure("sk-1", sink)), ErrorKind::paths);
  EXPECT_EQ(kind_of(target.unconfigure(sink)), ErrorKind::paths);
  EXPECT_EQ(kind_of(target.install(sink)), ErrorKind::paths);
  EXPECT_EQ(kind_of(target.uninstall(sink)), ErrorKind::paths);
  EXPECT_EQ(kind_of(target.open()), ErrorKind::paths);
  EXPECT_TRUE(sink.events.empty());
}

unsigned mode_of(const std::filesystem::path& path) {
  return static_cast<unsigned>(std::filesystem::status(path).permissions()) & 0777u;
}

// The settings file, its backups and the state file hold a key (ours, or the user's own): other
// users of the machine may not read them, whatever mode the user's file had.
TEST_F(ClaudeCliTargetTest, FilesHoldingTheKeyAreReadableByTheUserAlone) {
  SandboxProfile::write(profile_.settings(), "{\"env\": {\"ANTHROPIC_AUTH_TOKEN\": \"own\"}}\n");
  std::filesystem::permissions(profile_.settings(), static_cast<std::filesystem::perms>(0644));
  auto configured = target_.configure("sk-live-1234", sink_);
  ASSERT_TRUE(configured) << configured.error().message();
  auto removed = target_.unconfigure(sink_);
  ASSERT_TRUE(removed) << removed.error().message();

  std::vector<std::filesystem::path> files = {profile_.settings(), profile_.state()};
  for (const auto& backup : configured->backups) files.push_back(platform::path_from_utf8(backup));
  for (const auto& backup : removed->backups) files.push_back(platform::path_from_utf8(backup));
  ASSERT_EQ(files.size(), 4u);
  for (const auto& file : files) EXPECT_EQ(mode_of(file), 0600u) << file;
}

// A configure whose settings file cannot be written leaves the file and the record as they were.
TEST_F(ClaudeCliTargetTest, AFailedWriteLeavesTheSettingsAndTheRecordAsTheyWere) {
  const std::string settings = "{\"env\": {\"ANTHROPIC_MODEL\": \"mine\"}}\n";
  const std::string state =
      "{\n  \"claude_cli\": {\n    \"previous\": {\n      \"X\": \"1\"\n    },\n"
      "    \"written\": []\n  }\n}\n";
  for (const testing::FileOp op : {testing::FileOp::write, testing::FileOp::copy}) {
    SCOPED_TRACE(static_cast<int>(op));
    SandboxProfile::write(profile_.settings(), settings);
    SandboxProfile::write(profile_.state(), state);
    testing::FaultFileSystem faulty;
    faulty.fail(op, profile_.settings(), "No space left on device");
    const platform::ScopedFileSystem scoped(faulty);
    auto report = target_.configure("sk-live-1234", sink_);
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error(),
              SetupError::io(display(profile_.settings()), "No space left on device"));
    EXPECT_EQ(SandboxProfile::read(profile_.settings()), settings);
    EXPECT_EQ(SandboxProfile::read(profile_.state()), state);
  }
}

// The record is lost (and the copy kept after the last save with it) and no backup shows the file
// before our configuration (there was no file): only what is provably ours goes, and the warning
// names the copy of the file before removal.
TEST_F(ClaudeCliTargetTest, WithoutRecordOrEarlierBackupOnlyWhatIsOursGoesWithAWarning) {
  ASSERT_TRUE(target_.configure("sk-live-1234", sink_));
  auto settings = Json::parse(*SandboxProfile::read(profile_.settings()));
  settings["env"]["HTTP_PROXY"] = "http://proxy.local:3128";  // the user's, added afterwards
  SandboxProfile::write(profile_.settings(), render_settings_json(settings));
  SandboxProfile::write(profile_.state(), std::string(64, '\0'));
  std::filesystem::remove(SetupState(UserDirs{profile_.home(), profile_.local()}).last_good_path());

  ::testing::internal::CaptureStderr();
  auto removed = target_.unconfigure(sink_);
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(removed) << removed.error().message();
  ASSERT_EQ(removed->backups.size(), 1u);
  EXPECT_EQ(removed->warning_details,
            std::vector<NativeText>{not_recovered_warning(removed->backups[0])});
  // The document's model name holding the built-in value went; one with its own value stayed.
  EXPECT_EQ(SandboxProfile::read(profile_.settings()),
            "{\n"
            "  \"env\": {\n"
            "    \"HTTP_PROXY\": \"http://proxy.local:3128\",\n"
            "    \"ANTHROPIC_SMALL_FAST_MODEL\": 5\n"
            "  }\n"
            "}\n");
  EXPECT_EQ(SandboxProfile::read(removed->backups[0]), render_settings_json(settings));
}

// On a nearly full disk the backup just made can take the last free pages, so that putting the
// record back fails too: the backup (a copy of the untouched file) gives them back.
TEST_F(ClaudeCliTargetTest, OnAFullDiskAFailedConfigureStillTakesItsRecordBack) {
  const std::string settings = "{\"env\": {\"ANTHROPIC_MODEL\": \"mine\"}}\n";
  SandboxProfile::write(profile_.settings(), settings);
  testing::FaultFileSystem faulty;
  faulty.fail(testing::FileOp::write, profile_.settings(), "No space left on device");
  // Writes: the record and the copy kept of it, the settings file, then the first try at taking
  // the record back.
  faulty.fail_nth(testing::FileOp::write, 4, "No space left on device");
  const platform::ScopedFileSystem scoped(faulty);
  auto report = target_.configure("sk-live-1234", sink_);
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error(),
            SetupError::io(display(profile_.settings()), "No space left on device"));
  EXPECT_EQ(SandboxProfile::read(profile_.settings()), settings);
  EXPECT_EQ(SetupState(UserDirs{profile_.home(), profile_.local()})
                .take_state_record(TargetId::claude_cli)
                .value(),
            std::nullopt);
  for (const auto& entry : std::filesystem::directory_iterator(profile_.settings().parent_path())) {
    EXPECT_EQ(entry.path().filename(), "settings.json") << "nothing else left beside it";
  }
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

namespace fs = std::filesystem;

// The record is lost beyond the copy kept after its last save. Only the backup made right before
// the configuration may bring values back: one from an earlier round (configured, removed, file
// deleted, configured again), one whose name claims a later time than it was written, a link out
// of the folder, or an older one behind an unreadable newest one never do. When there is no
// telling, only ours goes and the warning names the backup the user may restore from.
TEST_F(ClaudeCliTargetTest, RecoveryBringsBackOnlyWhatTheUserHadRightBeforeTheConfiguration) {
  const std::string user =
      "{\n  \"env\": {\n    \"ANTHROPIC_BASE_URL\": \"https://own-proxy.example\"\n  }\n}\n";
  const std::string stale = "{\"env\": {\"ANTHROPIC_BASE_URL\": \"https://stale.example\"}}\n";
  const fs::path claude = profile_.settings().parent_path();
  const fs::path outside = profile_.home() / "elsewhere.json";
  const auto months_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 90);
  const auto plant = [&](const std::string& name, const std::string& text) {
    SandboxProfile::write(claude / name, text);
    fs::last_write_time(claude / name, months_ago);
    return platform::display_path(claude / name);
  };

  struct Case {
    const char* name;
    // Runs after the configuration over `user`: answers the backup the warning should name as
    // the one to restore from, or nothing when the values come back.
    std::function<std::optional<std::string>(const std::string& configure_backup)> arrange;
  };
  const std::vector<Case> cases = {
      {"an earlier round",
       [&](const std::string& configure_backup) -> std::optional<std::string> {
         EXPECT_TRUE(target_.unconfigure(sink_));
         fs::remove(profile_.settings());
         EXPECT_TRUE(target_.configure("sk-again", sink_));
         return configure_backup;
       }},
      {"a name later than its time",
       [&](const std::string&) -> std::optional<std::string> {
         plant("settings.json.bak-20301231-235959", stale);
         return std::nullopt;
       }},
      {"a link out of the folder",
       [&](const std::string&) -> std::optional<std::string> {
         SandboxProfile::write(outside, stale);
         fs::create_symlink(outside, claude / "settings.json.bak-20301231-235959");
         return std::nullopt;
       }},
      {"an unreadable newest one",
       [&](const std::string& configure_backup) -> std::optional<std::string> {
         const std::string older = plant("settings.json.bak-20240101-000000", stale);
         SandboxProfile::write(platform::path_from_utf8(configure_backup), user.substr(0, 20));
         return older;
       }},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    fs::remove_all(claude);
    fs::remove_all(profile_.state().parent_path());
    SandboxProfile::write(profile_.settings(), user);
    auto configured = target_.configure("sk-live-1234", sink_);
    ASSERT_TRUE(configured) << configured.error().message();
    ASSERT_EQ(configured->backups.size(), 1u);
    const std::optional<std::string> restore_from = test.arrange(configured->backups[0]);
    SandboxProfile::write(profile_.state(), std::string(64, '\0'));
    fs::remove(SetupState(UserDirs{profile_.home(), profile_.local()}).last_good_path());

    ::testing::internal::CaptureStderr();
    auto removed = target_.unconfigure(sink_);
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(removed) << removed.error().message();
    const std::string after = SandboxProfile::read(profile_.settings()).value_or("");
    EXPECT_EQ(after.find("stale.example"), std::string::npos) << after;
    EXPECT_NE(target_.gateway_state(), GatewayState::ours);
    if (restore_from) {
      EXPECT_EQ(after.find("own-proxy.example"), std::string::npos) << after;
      ASSERT_EQ(removed->backups.size(), 1u);
      EXPECT_EQ(removed->warning_details,
                std::vector<NativeText>{not_recovered_warning(removed->backups[0], restore_from)});
    } else {
      EXPECT_EQ(after, user);
      EXPECT_EQ(removed->warning_details,
                std::vector<NativeText>{recovered_from_backup_warning(configured->backups[0])});
    }
    if (fs::exists(outside)) {
      EXPECT_EQ(SandboxProfile::read(outside), stale);
    }
  }
}

// A damaged state file costs nothing: the copy kept after its last save still holds the record,
// and removal puts back exactly what the user had, without a word about backups.
TEST_F(ClaudeCliTargetTest, ADamagedStateFileIsReadFromTheCopyKeptAfterItsLastSave) {
  const std::string user =
      "{\n  \"env\": {\n    \"ANTHROPIC_MODEL\": \"claude-own\",\n    \"HTTP_PROXY\": "
      "\"http://p:3128\"\n  }\n}\n";
  SandboxProfile::write(profile_.settings(), user);
  ASSERT_TRUE(target_.configure("sk-live-1234", sink_));
  const std::string whole = *SandboxProfile::read(profile_.state());
  SandboxProfile::write(profile_.state(), whole + std::string(4, '\0'));

  ::testing::internal::CaptureStderr();
  auto removed = target_.unconfigure(sink_);
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(removed) << removed.error().message();
  EXPECT_TRUE(removed->warnings.empty());
  // The user's values, moved as removing members moves them.
  EXPECT_EQ(SandboxProfile::read(profile_.settings()),
            "{\n  \"env\": {\n    \"HTTP_PROXY\": \"http://p:3128\",\n    \"ANTHROPIC_MODEL\": "
            "\"claude-own\"\n  }\n}\n");
  EXPECT_EQ(SandboxProfile::read(profile_.state()), "{}\n");
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// A write killed midway leaves a hidden temporary file of ours beside settings.json, holding the
// whole new settings with the key: it goes at the next configure or removal, whatever its age,
// even when there is nothing of ours to remove.
TEST_F(ClaudeCliTargetTest, ATemporaryFileOfAKilledWriteGoesAtTheNextConfigureOrRemoval) {
  const std::filesystem::path temporary =
      profile_.settings().parent_path() / ".settings.json.tmp-Q7x2Lp";
  const std::filesystem::path look_alike =
      profile_.settings().parent_path() / "settings.json.tmp-notours";
  for (const bool removal : {false, true}) {
    SCOPED_TRACE(removal ? "removal" : "configure");
    if (!removal) {
      SandboxProfile::write(profile_.settings(),
                            "{\"env\": {\"HTTP_PROXY\": \"http://p:3128\"}}\n");
    }
    SandboxProfile::write(temporary, "{\"env\": {\"ANTHROPIC_AUTH_TOKEN\": \"sk-killed\"}}\n");
    SandboxProfile::write(look_alike, "mine");
    auto report = removal ? target_.unconfigure(sink_) : target_.configure("sk-live-1234", sink_);
    ASSERT_TRUE(report) << report.error().message();
    EXPECT_FALSE(std::filesystem::exists(temporary));
    EXPECT_TRUE(std::filesystem::exists(look_alike));
    EXPECT_TRUE(report->changed);
    EXPECT_EQ(report->files.back(), display(temporary));
    if (removal) {
      EXPECT_EQ(report->files.size(), 2u) << "the settings and the temporary file";
      EXPECT_EQ(SandboxProfile::read(profile_.settings()),
                "{\n  \"env\": {\n    \"HTTP_PROXY\": \"http://p:3128\"\n  }\n}\n");
    }
  }
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// The user's file is put back, then the record cannot be dropped (a full disk): the removal did
// happen, so the answer says it did, with a warning about the record, not a failure.
TEST_F(ClaudeCliTargetTest, ARestoredFileIsASuccessEvenWhenTheRecordCannotBeDropped) {
  const std::string user = "{\n  \"env\": {\n    \"ANTHROPIC_MODEL\": \"claude-own\"\n  }\n}\n";
  SandboxProfile::write(profile_.settings(), user);
  ASSERT_TRUE(target_.configure("sk-live-1234", sink_));
  testing::FaultFileSystem faulty;
  faulty.fail(testing::FileOp::write, profile_.state(), "No space left on device");
  const platform::ScopedFileSystem scoped(faulty);
  auto removed = target_.unconfigure(sink_);
  ASSERT_TRUE(removed) << removed.error().message();
  EXPECT_TRUE(removed->changed);
  EXPECT_EQ(SandboxProfile::read(profile_.settings()), user);
  EXPECT_EQ(removed->warning_details,
            std::vector<NativeText>{state_not_updated_warning(
                SetupError::io(display(profile_.state()), "No space left on device"))});
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// Dotfile managers keep settings.json elsewhere and link it in: configure writes the file the link
// leads to (the link stays a link) and says so, naming both.
TEST_F(ClaudeCliTargetTest, ConfiguringThroughALinkedSettingsFileSaysWhereTheKeyWent) {
  const std::filesystem::path real = profile_.home() / "dotfiles" / "claude-settings.json";
  SandboxProfile::write(real, "{}\n");
  std::filesystem::create_directories(profile_.settings().parent_path());
  std::filesystem::create_symlink(real, profile_.settings());
  auto report = target_.configure("sk-live-1234", sink_);
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_TRUE(std::filesystem::is_symlink(profile_.settings()));
  EXPECT_NE(SandboxProfile::read(real)->find("sk-live-1234"), std::string::npos);
  EXPECT_EQ(report->warning_details,
            std::vector<NativeText>{NativeText(
                TextCode::warning_settings_link,
                {{"file", Json(display(profile_.settings()))},
                 {"target", Json(display(std::filesystem::weakly_canonical(real)))}})});
}

}  // namespace
}  // namespace qv
