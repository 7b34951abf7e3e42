/*
 * Runs the desktop app target against the folders of a test profile and checks its work by reading
 * the files back. Configure writes a new entry file, records the entry applied before it, backs up
 * and rewrites the index, and only then deletes entry files the index has dropped. Unconfigure
 * uses that record to apply the user's entry again, or falls back on the index backups when the
 * record is lost. The fixture holds the profile, the event sink and the id counter shared by the
 * targets of one test. Faults are injected by a scoped file system, and one test races two
 * processes over the same library.
 */
#include "targets/claude_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <vector>

#include "app_profile.h"
#include "core/json.h"
#include "platform/file_system.h"
#include "support/process_race.h"
#include "support/recording_sink.h"
#include "system/files/state_file.h"
#include "system/formats/random_uuid.h"
#include "system/formats/settings_json.h"
#include "targets/claude_app_library.h"
#include "targets/claude_cli.h"
#include "targets/record_recovery.h"
#include "unit/system/fault_file_system.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::AppProfile;
using testing::read_file;
using testing::RecordingSink;

// The same address is spelled out inside entry_text, so the two have to change together or the
// byte comparisons of entry files fail.
constexpr const char* kBaseUrl = "https://gateway.test";
// The order matters: entry_text lists these two models in the same order, and the entry file is
// compared as text. One of them carries a provider prefix, which has to reach the file unchanged.
const std::vector<std::string> kModels{"claude-sonnet-4-5", "anthropic/claude-haiku-4-5"};

// The exact bytes expected in an entry file of ours: member order, two-space indent and the final
// newline all count. The key is pasted in without JSON escaping, so callers pass only keys free of
// quotes and backslashes.
std::string entry_text(const std::string& key) {
  return "{\n"
         "  \"inferenceProvider\": \"gateway\",\n"
         "  \"inferenceCredentialKind\": \"static\",\n"
         "  \"inferenceGatewayBaseUrl\": \"https://gateway.test\",\n"
         "  \"inferenceGatewayApiKey\": \"" +
         key +
         "\",\n"
         "  \"inferenceGatewayAuthScheme\": \"x-api-key\",\n"
         "  \"inferenceModels\": [\n"
         "    \"claude-sonnet-4-5\",\n"
         "    \"anthropic/claude-haiku-4-5\"\n"
         "  ]\n"
         "}\n";
}

// A user's library: two entries of their own, the second applied, and a member of the app's.
const std::string kUserIndex =
    "{\n"
    "  \"appliedId\": \"user-2\",\n"
    "  \"entries\": [\n"
    "    {\n"
    "      \"id\": \"user-1\",\n"
    "      \"name\": \"Work\"\n"
    "    },\n"
    "    {\n"
    "      \"id\": \"user-2\",\n"
    "      \"name\": \"Home\"\n"
    "    }\n"
    "  ],\n"
    "  \"version\": 2\n"
    "}\n";
// Its one-line layout differs from the indented form the target writes, so a file that had been
// parsed and saved again would show up in a text comparison.
const std::string kUserEntry = "{\"inferenceProvider\": \"bedrock\"}";

// The target gets its configuration and its ids from lambdas, so no test depends on a download or
// on random names. Tests that need a user's own setup call put_user_library first; without it the
// library starts with no index.
class ClaudeAppTargetTest : public ::testing::Test {
 protected:
  // The id lambda captures the fixture, so a target must not outlive its test. The counter belongs
  // to the fixture and not to the target: a second target in the same test goes on from the last
  // id instead of starting again at id-1. A warning passed here travels with the remote
  // configuration and is expected back in the configure report.
  ClaudeAppTarget make_target(std::optional<NativeText> warning = std::nullopt) {
    ProcessTiming timing;
    timing.captured_wait = std::chrono::seconds(5);
    return ClaudeAppTarget(
        BrandProfile::compiled_in(),
        [warning] {
          return ClaudeRemoteConfig{kBaseUrl, Json::object(), kModels, warning};
        },
        [this] { return "id-" + std::to_string(++ids_); }, timing);
  }

  // The index lists both entries and applies user-2, so each listed id has its file on disk. Both
  // files hold the same text, which lets a test check either one against kUserEntry.
  void put_user_library() {
    AppProfile::put(profile_.index(), kUserIndex);
    AppProfile::put(profile_.entry("user-1"), kUserEntry);
    AppProfile::put(profile_.entry("user-2"), kUserEntry);
  }

  // Gives bare file names, not paths, in whatever order the folder is listed; callers join them to
  // the library folder again before using them.
  std::vector<std::string> backups() const {
    std::vector<std::string> names;
    std::error_code ignored;
    // Iterating over a folder that does not exist would throw, so a library not yet created counts
    // as having no backups. The error_code overload keeps the check itself from throwing.
    if (!fs::exists(profile_.library(), ignored)) return names;
    for (const auto& item : fs::directory_iterator(profile_.library())) {
      const std::string name = item.path().filename().string();
      if (name.find(".bak-") != std::string::npos) names.push_back(name);
    }
    return names;
  }

  AppProfile profile_;
  RecordingSink sink_;
  // Raised before it is used, so the first id is id-1 and the value always equals the last number
  // handed out.
  int ids_ = 0;
};

TEST_F(ClaudeAppTargetTest, FirstConfigureCreatesTheLibrary) {
  auto target = make_target();
  auto report = target.configure("sk-first", sink_);
  ASSERT_TRUE(report.has_value()) << report.error().message();

  EXPECT_EQ(read_file(profile_.index()),
            "{\n"
            "  \"appliedId\": \"id-1\",\n"
            "  \"entries\": [\n"
            "    {\n"
            "      \"id\": \"id-1\",\n"
            "      \"name\": \"Quorvane\"\n"
            "    }\n"
            "  ]\n"
            "}\n");
  EXPECT_EQ(read_file(profile_.entry("id-1")), entry_text("sk-first"));
  // Just the index and the entry file. With no index beforehand there was nothing to copy, so no
  // backup appears here or in the report.
  EXPECT_EQ(profile_.library_files().size(), 2u);
  EXPECT_TRUE(report->changed);
  // The report lists the entry file before the index that names it. Removal reports them the other
  // way round, index first, so in both directions the index does not point at a file that is not
  // there.
  EXPECT_EQ(report->files,
            (std::vector<std::string>{profile_.entry("id-1").string(), profile_.index().string()}));
  EXPECT_TRUE(report->backups.empty());
  EXPECT_TRUE(report->warnings.empty());
  EXPECT_FALSE(report->restart_required);
  // Nothing was applied before: there is no record to keep, so no state file either.
  EXPECT_FALSE(fs::exists(profile_.state()));
  EXPECT_TRUE(sink_.events.empty());

  EXPECT_EQ(target.gateway_state(), GatewayState::ours);
  auto key = target.key_state();
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->key, "sk-first");
  EXPECT_FALSE(key->incomplete.has_value());
}

TEST_F(ClaudeAppTargetTest, ConfigureThenUnconfigureGivesTheUserTheirEntryBack) {
  put_user_library();
  // The warning stands for a failed download of the remote configuration. It must not stop the
  // configure; it comes back in the report twice, as Portuguese text with the error "x" filled in
  // and as a code with its arguments.
  auto target = make_target(NativeText(TextCode::warning_built_in_config, {{"error", "x"}}));
  EXPECT_EQ(target.gateway_state(), GatewayState::other);

  auto configured = target.configure("sk-key", sink_);
  ASSERT_TRUE(configured.has_value()) << configured.error().message();
  // The user's own entries keep their order and ours is appended. The member "entries" moves
  // behind "version", while the unknown member "version" keeps its value.
  EXPECT_EQ(read_file(profile_.index()),
            "{\n"
            "  \"appliedId\": \"id-1\",\n"
            "  \"version\": 2,\n"
            "  \"entries\": [\n"
            "    {\n"
            "      \"id\": \"user-1\",\n"
            "      \"name\": \"Work\"\n"
            "    },\n"
            "    {\n"
            "      \"id\": \"user-2\",\n"
            "      \"name\": \"Home\"\n"
            "    },\n"
            "    {\n"
            "      \"id\": \"id-1\",\n"
            "      \"name\": \"Quorvane\"\n"
            "    }\n"
            "  ]\n"
            "}\n");
  // user-2 was applied when configure ran, so that is the id removal has to bring back. Compare
  // the first configure, where nothing was applied and no state file was created.
  EXPECT_EQ(read_file(profile_.state()),
            "{\n  \"claude_app\": {\n    \"previous_applied_id\": \"user-2\"\n  }\n}\n");
  ASSERT_EQ(configured->backups.size(), 1u);
  EXPECT_EQ(read_file(configured->backups[0]), kUserIndex);
  EXPECT_EQ(configured->warnings,
            std::vector<std::string>{"Não foi possível baixar a configuração do site; usada a "
                                     "configuração embutida (x)"});
  ASSERT_EQ(configured->warning_details.size(), 1u);
  EXPECT_EQ(configured->warning_details[0].code(), TextCode::warning_built_in_config);
  EXPECT_EQ(target.gateway_state(), GatewayState::ours);

  auto removed = target.unconfigure(sink_);
  ASSERT_TRUE(removed.has_value()) << removed.error().message();
  EXPECT_TRUE(removed->changed);
  EXPECT_EQ(removed->files,
            (std::vector<std::string>{profile_.index().string(), profile_.entry("id-1").string()}));
  ASSERT_EQ(removed->backups.size(), 1u);
  EXPECT_TRUE(removed->warnings.empty());
  // The same members and values as before; the removal rule moves "appliedId" to the end.
  EXPECT_EQ(read_file(profile_.index()),
            "{\n"
            "  \"entries\": [\n"
            "    {\n"
            "      \"id\": \"user-1\",\n"
            "      \"name\": \"Work\"\n"
            "    },\n"
            "    {\n"
            "      \"id\": \"user-2\",\n"
            "      \"name\": \"Home\"\n"
            "    }\n"
            "  ],\n"
            "  \"version\": 2,\n"
            "  \"appliedId\": \"user-2\"\n"
            "}\n");
  // nlohmann::json compares objects without regard to member order, so this holds although
  // "appliedId" has moved. The order of the entries in the array still counts.
  EXPECT_EQ(nlohmann::json::parse(read_file(profile_.index())), nlohmann::json::parse(kUserIndex));
  EXPECT_EQ(read_file(profile_.entry("user-1")), kUserEntry);
  EXPECT_EQ(read_file(profile_.entry("user-2")), kUserEntry);
  EXPECT_FALSE(fs::exists(profile_.entry("id-1")));
  // The record is dropped but the state file stays, as an empty object.
  EXPECT_EQ(read_file(profile_.state()), "{}\n");
  EXPECT_EQ(target.gateway_state(), GatewayState::other);

  // A second unconfigure finds nothing of ours.
  auto again = target.unconfigure(sink_);
  // Finding nothing to remove is a success with changed set to false, not an error, so callers can
  // repeat a removal.
  ASSERT_TRUE(again.has_value());
  EXPECT_FALSE(again->changed);
  EXPECT_TRUE(again->files.empty());
}

// On the second configure the applied entry is id-1, which is ours. Recording it would overwrite
// user-2, and a later removal would then try to apply an entry whose file is already gone; the
// record therefore has to survive unchanged.
TEST_F(ClaudeAppTargetTest, ConfigureTwiceKeepsTheFirstPreviousEntry) {
  put_user_library();
  auto target = make_target();
  ASSERT_TRUE(target.configure("sk-one", sink_).has_value());
  auto second = target.configure("sk-two", sink_);
  ASSERT_TRUE(second.has_value()) << second.error().message();

  // The order follows the work: the new entry, the index that now names it, then the old entry's
  // deletion. A deleted file is reported under files as well as under deleted.
  EXPECT_EQ(second->files,
            (std::vector<std::string>{profile_.entry("id-2").string(), profile_.index().string(),
                                      profile_.entry("id-1").string()}));
  EXPECT_EQ(second->deleted, std::vector<std::string>{profile_.entry("id-1").string()});
  EXPECT_EQ(second->to_configure_json()["deleted"],
            nlohmann::json::array({profile_.entry("id-1").string()}));
  EXPECT_FALSE(fs::exists(profile_.entry("id-1")));
  EXPECT_EQ(read_file(profile_.entry("id-2")), entry_text("sk-two"));
  auto index = Json::parse(read_file(profile_.index()));
  EXPECT_EQ(index["appliedId"], "id-2");
  // Two entries of the user plus one of ours: id-2 takes the place of id-1 instead of being added
  // as a fourth.
  EXPECT_EQ(index["entries"].size(), 3u);
  EXPECT_EQ(index["entries"][2]["id"], "id-2");
  EXPECT_EQ(read_file(profile_.state()),
            "{\n  \"claude_app\": {\n    \"previous_applied_id\": \"user-2\"\n  }\n}\n");

  ASSERT_TRUE(target.unconfigure(sink_).has_value());
  EXPECT_EQ(nlohmann::json::parse(read_file(profile_.index())), nlohmann::json::parse(kUserIndex));
  EXPECT_EQ(profile_.library_files().count("id-2.json"), 0u);
}

TEST_F(ClaudeAppTargetTest, PreviousEntryDeletedInBetween) {
  put_user_library();
  auto target = make_target();
  ASSERT_TRUE(target.configure("sk-one", sink_).has_value());

  // The user removes the entry that was applied before us.
  auto index = Json::parse(read_file(profile_.index()));
  // The entries are now user-1, user-2 and id-1, so position 1 is user-2, the one the record
  // names.
  index["entries"].erase(1);
  AppProfile::put(profile_.index(), index.dump());
  fs::remove(profile_.entry("user-2"));

  ASSERT_TRUE(target.unconfigure(sink_).has_value());
  // The recorded id is no longer listed, so "appliedId" is left out altogether. Neither the
  // missing user-2 nor the remaining user-1 is applied in its place.
  EXPECT_EQ(read_file(profile_.index()),
            "{\n"
            "  \"entries\": [\n"
            "    {\n"
            "      \"id\": \"user-1\",\n"
            "      \"name\": \"Work\"\n"
            "    }\n"
            "  ],\n"
            "  \"version\": 2\n"
            "}\n");
}

TEST_F(ClaudeAppTargetTest, OwnEntryPresentButAnotherApplied) {
  AppProfile::put(profile_.index(),
                  R"({"appliedId":"user-1","entries":[{"id":"old","name":"Quorvane"},)"
                  R"({"id":"user-1","name":"Work"}]})");
  AppProfile::put(profile_.entry("old"), entry_text("sk-old"));
  AppProfile::put(profile_.entry("user-1"), kUserEntry);
  // A record from some earlier configuration must not be applied: the user chose their entry.
  AppProfile::put(profile_.state(), R"({"claude_app":{"previous_applied_id":"x"}})");
  auto target = make_target();

  EXPECT_EQ(target.gateway_state(), GatewayState::other);
  // Ours is listed but not applied, so removal takes out the entry and its file and leaves
  // "appliedId" at user-1. The record naming "x" is discarded without being used.
  auto removed = target.unconfigure(sink_);
  ASSERT_TRUE(removed.has_value()) << removed.error().message();
  EXPECT_EQ(read_file(profile_.index()),
            "{\n"
            "  \"appliedId\": \"user-1\",\n"
            "  \"entries\": [\n"
            "    {\n"
            "      \"id\": \"user-1\",\n"
            "      \"name\": \"Work\"\n"
            "    }\n"
            "  ]\n"
            "}\n");
  EXPECT_FALSE(fs::exists(profile_.entry("old")));
  EXPECT_EQ(read_file(profile_.entry("user-1")), kUserEntry);
  EXPECT_EQ(read_file(profile_.state()), "{}\n");
}

// The two answers come from different places. The gateway state follows the name of the applied
// entry in the index, so it stays "ours" when the entry file is missing or damaged. The key state
// follows the applied id to its file, so it can find a key even in an entry named "Other", and
// otherwise gives the reason why there is none.
TEST_F(ClaudeAppTargetTest, DetectionOfIncompleteAndForeignSetups) {
  struct Case {
    const char* name;
    std::string index;
    std::optional<std::string> entry;  // content of e.json
    GatewayState gateway;
    std::optional<std::string> key;
    std::optional<IncompleteReason> reason;
  };
  const std::string ours = R"({"appliedId":"e","entries":[{"id":"e","name":"Quorvane"}]})";
  // An "entries" member of the wrong type is no error for detection: no applied entry can be found
  // in it, so the gateway is "other". Configure and unconfigure refuse such an index.
  const Case cases[] = {
      {"ours with its key", ours, entry_text("sk-disk"), GatewayState::ours, "sk-disk",
       std::nullopt},
      {"entry file deleted", ours, std::nullopt, GatewayState::ours, std::nullopt,
       IncompleteReason::missing_profile_file},
      {"entry file damaged", ours, "{\"inference", GatewayState::ours, std::nullopt,
       IncompleteReason::profile_unreadable},
      {"key removed", ours, "{}", GatewayState::ours, std::nullopt,
       IncompleteReason::missing_api_key},
      {"pointed elsewhere", R"({"appliedId":"e","entries":[{"id":"e","name":"Other"}]})",
       entry_text("sk-disk"), GatewayState::other, "sk-disk", std::nullopt},
      {"entries of the wrong type", R"({"appliedId":"e","entries":{}})", std::nullopt,
       GatewayState::other, std::nullopt, IncompleteReason::missing_profile_file},
  };
  for (const Case& c : cases) {
    AppProfile::put(profile_.index(), c.index);
    // Clears the file left by the case before. Without this, "entry file deleted" would still find
    // the key written for the first case. Removing a file that is not there is no error.
    fs::remove(profile_.entry("e"));
    if (c.entry) AppProfile::put(profile_.entry("e"), *c.entry);
    auto target = make_target();
    EXPECT_EQ(target.gateway_state(), c.gateway) << c.name;
    auto key = target.key_state();
    ASSERT_TRUE(key.has_value()) << c.name;
    EXPECT_EQ(key->key, c.key) << c.name;
    EXPECT_EQ(key->incomplete, c.reason) << c.name;
  }
}

// Three kinds of unusable index: text that does not parse, valid JSON that is not an object, and
// an object whose "entries" is not an array. Both operations must refuse all of them, since
// rewriting such a file would lose whatever the user had in it.
TEST_F(ClaudeAppTargetTest, InvalidIndexIsLeftExactlyAsItWas) {
  const char* indexes[] = {"{\"appliedId\": \"u\",",
                           "[]",
                           "null",
                           "\"text\"",
                           R"({"appliedId":"u","entries":{"id":"u"}})",
                           R"({"entries":"Quorvane"})",
                           R"({"entries":5})"};
  for (const char* text : indexes) {
    // Each text starts from an empty folder, so the check below for the index as the sole file
    // cannot be upset by an earlier round.
    fs::remove_all(profile_.local());
    AppProfile::put(profile_.index(), text);
    auto target = make_target();

    auto configured = target.configure("sk-key", sink_);
    ASSERT_FALSE(configured.has_value()) << text;
    EXPECT_EQ(configured.error().kind(), ErrorKind::invalid_existing) << text;
    EXPECT_EQ(configured.error().detail(), profile_.index().string()) << text;

    auto removed = target.unconfigure(sink_);
    ASSERT_FALSE(removed.has_value()) << text;
    EXPECT_EQ(removed.error().kind(), ErrorKind::invalid_existing) << text;

    // Only the index, unchanged: no backup, no entry file, no state.
    EXPECT_EQ(profile_.library_files(), (std::map<std::string, std::string>{{"_meta.json", text}}))
        << text;
    EXPECT_FALSE(fs::exists(profile_.state())) << text;
  }

  // Detection also reports an index that does not parse as an error, rather than as a gateway that
  // is merely not ours.
  AppProfile::put(profile_.index(), "{nope");
  auto detected = make_target().gateway_state();
  ASSERT_FALSE(detected.has_value());
  EXPECT_EQ(detected.error().kind(), ErrorKind::invalid_existing);
}

// The record is saved before the index is touched. In the opposite order, a failure here would
// leave our entry applied with no note of what to give back. That no backup exists shows the
// failure came before the index was even copied.
TEST_F(ClaudeAppTargetTest, UnwritableStateLeavesTheIndexAlone) {
  put_user_library();
  // A folder where the state file should be: the record cannot be saved.
  fs::create_directories(profile_.state());
  auto configured = make_target().configure("sk-key", sink_);
  ASSERT_FALSE(configured.has_value());
  EXPECT_EQ(configured.error().kind(), ErrorKind::io);
  EXPECT_EQ(read_file(profile_.index()), kUserIndex);
  EXPECT_TRUE(backups().empty());
}

TEST_F(ClaudeAppTargetTest, EntryIdsFromTheIndexNeverDeleteOutsideTheLibrary) {
  // As a plain file name, the id "../keep" plus ".json" would lead out of the library folder to
  // this very file. The entry bears our name, so both operations regard it as theirs to delete,
  // and only the check on the id protects the file.
  AppProfile::put(profile_.local() / "Claude-3p" / "keep.json", "precious");
  AppProfile::put(profile_.index(),
                  R"({"appliedId":"../keep","entries":[{"id":"../keep","name":"Quorvane"}]})");
  auto target = make_target();
  ASSERT_TRUE(target.configure("sk-key", sink_).has_value());
  EXPECT_EQ(read_file(profile_.local() / "Claude-3p" / "keep.json"), "precious");
  // Configure has replaced the index, so the hostile entry is put back for removal to meet as
  // well.
  AppProfile::put(profile_.index(),
                  R"({"appliedId":"../keep","entries":[{"id":"../keep","name":"Quorvane"}]})");
  ASSERT_TRUE(target.unconfigure(sink_).has_value());
  EXPECT_EQ(read_file(profile_.local() / "Claude-3p" / "keep.json"), "precious");
}

// Building the target succeeds even with no home folder; the missing folder is reported by each
// operation when it is called, as a paths error.
TEST_F(ClaudeAppTargetTest, NoHomeFolder) {
  profile_.set("USERPROFILE", std::nullopt);
  profile_.set("HOME", "");
  auto target = make_target();
  EXPECT_EQ(target.installation_state().error().kind(), ErrorKind::paths);
  EXPECT_EQ(target.configure("sk", sink_).error().kind(), ErrorKind::paths);
  EXPECT_EQ(target.close().error().kind(), ErrorKind::paths);
  EXPECT_EQ(target.restart().error().kind(), ErrorKind::paths);
}

TEST_F(ClaudeAppTargetTest, InstalledExecutableNeedsNoPackageQuestion) {
  // No PowerShell on PATH: only the executable places can answer.
  auto target = make_target();
  // With no executable found and no way to ask about packages, the answer is an error and not "not
  // installed": the target cannot tell.
  auto missing = target.installation_state();
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind(), ErrorKind::install_failed);

  for (const fs::path& exe : {profile_.local() / "Claude" / "Claude.exe",
                              profile_.local() / "Programs" / "Claude" / "Claude.exe",
                              profile_.local() / "AnthropicClaude" / "claude.exe"}) {
    // An empty file is enough, because the answer rests on the file being there and not on its
    // content.
    AppProfile::put(exe, "");
    EXPECT_EQ(target.installation_state(), InstallState::installed) << exe;
  }
}

// Keeps just the nine permission bits, so expectations can be written as plain octal such as 0600.
// For a missing file the library reports unknown permissions, which come out here as 0777 and so
// fail any stricter expectation.
unsigned mode_of(const fs::path& path) {
  return static_cast<unsigned>(fs::status(path).permissions()) & 0777u;
}

// The entry file holds the key: a configure that fails once it is written takes it away again,
// and puts back the record it saved, so nothing of the failed attempt stays on disk.
TEST_F(ClaudeAppTargetTest, AConfigureThatFailsAfterWritingTheEntryLeavesNothingBehind) {
  const fs::path state_path = SetupState(UserDirs{profile_.home(), profile_.local()}).path();
  // The id "older" is deliberately not user-2, the one this attempt would record. If the failed
  // configure left its own record behind, the comparison at the end of each round would show it.
  const std::string earlier_state =
      "{\n  \"claude_app\": {\n    \"previous_applied_id\": \"older\"\n  }\n}\n";
  struct Case {
    const char* name;
    testing::FileOp op;
    fs::path path;
  };
  // The cases follow the order of the work after the entry file: save the record, copy the index,
  // write the index. Each later failure has one more step to undo.
  const Case cases[] = {
      {"state file not written", testing::FileOp::write, state_path},
      {"index not backed up", testing::FileOp::copy, profile_.index()},
      {"index not written", testing::FileOp::write, profile_.index()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put_user_library();
    AppProfile::put(state_path, earlier_state);
    const auto library_before = profile_.library_files();

    // Declared before the scope that installs it, so the scope ends first and the real file system
    // is back before this object is destroyed. Both end with each round, so a fault does not reach
    // the next case.
    testing::FaultFileSystem faulty;
    faulty.fail(c.op, c.path, "No space left on device");
    const platform::ScopedFileSystem scoped(faulty);
    auto target = make_target();
    const auto report = target.configure("sk-never-left", sink_);
    ASSERT_FALSE(report.has_value());
    EXPECT_EQ(report.error(),
              SetupError::io(platform::display_path(c.path), "No space left on device"));
    // A backup made before the failing write is a copy of the unchanged index, and may stay.
    auto library_after = profile_.library_files();
    std::erase_if(library_after,
                  [](const auto& file) { return file.first.find(".bak-") != std::string::npos; });
    EXPECT_EQ(library_after, library_before);
    EXPECT_EQ(read_file(state_path), earlier_state);
    // The next round takes its picture of the library without filtering out backups, so one left
    // here would make that comparison fail.
    for (const auto& backup : backups()) fs::remove(profile_.library() / backup);
  }

  // Without an earlier record, none is left either.
  fs::remove(state_path);
  AppProfile::put(state_path, "{}");
  testing::FaultFileSystem faulty;
  faulty.fail(testing::FileOp::write, profile_.index(), "No space left on device");
  const platform::ScopedFileSystem scoped(faulty);
  auto target = make_target();
  ASSERT_FALSE(target.configure("sk-never-left", sink_).has_value());
  EXPECT_EQ(SetupState(UserDirs{profile_.home(), profile_.local()})
                .read_state_record(TargetId::claude_app)
                .value(),
            std::nullopt);
  // The counter still holds the last id handed out, so this names the latest attempt's file
  // without having to count the rounds above.
  EXPECT_EQ(profile_.library_files().count("id-" + std::to_string(ids_) + ".json"), 0u);
}

// The record is lost, and the copy kept after the last save with it: the entry applied before ours
// comes back from the newest backup of the index, made right before our configuration; without
// one, ours goes and the warning says so.
TEST_F(ClaudeAppTargetTest, WithoutARecordTheEarlierEntryComesFromTheBackups) {
  const fs::path state_path = SetupState(UserDirs{profile_.home(), profile_.local()}).path();
  // With a user library, configure backs up the index and the earlier entry can be read from that
  // copy. Without one there was no index to back up, so no copy from before our configuration
  // exists.
  for (const bool user_library : {true, false}) {
    SCOPED_TRACE(user_library);
    fs::remove_all(profile_.library());
    fs::remove_all(state_path.parent_path());
    if (user_library) put_user_library();
    auto target = make_target();
    auto configured = target.configure("sk-key", sink_);
    ASSERT_TRUE(configured.has_value()) << configured.error().message();
    // Valid JSON, but not an object, so it counts as an unreadable state file and not as one
    // without a record.
    AppProfile::put(state_path, "[]");
    // The target also keeps a copy of the last good state, and would take the record from it. Both
    // have to go before the index backups are consulted.
    fs::remove(SetupState(UserDirs{profile_.home(), profile_.local()}).last_good_path());

    ::testing::internal::CaptureStderr();
    auto removed = target.unconfigure(sink_);
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(removed.has_value()) << removed.error().message();
    ASSERT_EQ(removed->backups.size(), 1u);
    if (user_library) {
      EXPECT_EQ(removed->warning_details,
                std::vector<NativeText>{recovered_from_backup_warning(configured->backups[0])});
      EXPECT_EQ(nlohmann::json::parse(read_file(profile_.index())),
                nlohmann::json::parse(kUserIndex));
    } else {
      // The only backup is the one this removal has just made, and in it our own entry is applied.
      // It cannot tell what came before, so the warning merely points the user to it.
      EXPECT_EQ(removed->warning_details,
                std::vector<NativeText>{not_recovered_warning(removed->backups[0])});
      EXPECT_EQ(read_file(profile_.index()), "{\n  \"entries\": []\n}\n");
    }
    EXPECT_EQ(read_file(state_path), "[]") << "an unreadable state file is never overwritten";
  }
}

// Without a record and behind an unreadable newest backup there is no telling which entry the user
// had applied: ours goes, and the warning names the older backup the user may restore from.
TEST_F(ClaudeAppTargetTest, WithoutARecordTheWarningNamesTheBackupToRestoreFrom) {
  const fs::path state_path = SetupState(UserDirs{profile_.home(), profile_.local()}).path();
  put_user_library();
  auto target = make_target();
  auto configured = target.configure("sk-key", sink_);
  ASSERT_TRUE(configured.has_value()) << configured.error().message();
  ASSERT_EQ(configured->backups.size(), 1u);
  // Cuts off the JSON of the newest backup. Removal must not quietly go on to an older one, which
  // may show a choice the user has since changed.
  AppProfile::put(platform::path_from_utf8(configured->backups[0]), "{\"entries\":");
  const fs::path older = profile_.library() / "_meta.json.bak-20240101-000000";
  AppProfile::put(older, kUserIndex);
  // Set 90 days back (24 * 90 = 2160 hours), so the file time agrees with the old date in the name
  // and this cannot pass for the newest backup.
  fs::last_write_time(older, fs::file_time_type::clock::now() - std::chrono::hours(24 * 90));
  AppProfile::put(state_path, "[]");
  fs::remove(SetupState(UserDirs{profile_.home(), profile_.local()}).last_good_path());

  ::testing::internal::CaptureStderr();
  auto removed = target.unconfigure(sink_);
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(removed.has_value()) << removed.error().message();
  ASSERT_EQ(removed->backups.size(), 1u);
  EXPECT_EQ(removed->warning_details, std::vector<NativeText>{not_recovered_warning(
                                          removed->backups[0], platform::display_path(older))});
  EXPECT_NE(target.gateway_state(), GatewayState::ours);
}

// The index is written before the files it no longer lists are deleted: a file that cannot be
// deleted then does not make the change a failure, but the user is told where the key stayed.
TEST_F(ClaudeAppTargetTest, AnEntryFileThatCannotBeDeletedIsAWarningNotAFailure) {
  put_user_library();
  auto target = make_target();
  ASSERT_TRUE(target.configure("sk-first", sink_).has_value());
  const std::string old_entry = platform::display_path(profile_.entry("id-1"));
  const auto warning = entry_not_deleted_warning(old_entry, "Permission denied");

  {
    // The inner block ends this fault before the second one is set up, so the removal below meets
    // only its own.
    testing::FaultFileSystem faulty;
    faulty.fail(testing::FileOp::remove_entry, profile_.entry("id-1"), "Permission denied", true);
    const platform::ScopedFileSystem scoped(faulty);
    const auto again = target.configure("sk-second", sink_);
    ASSERT_TRUE(again.has_value()) << again.error().message();
    EXPECT_EQ(again->warning_details, std::vector<NativeText>{warning});
    // id-1 is missing from the list because it is still on disk; when its deletion succeeds, it is
    // reported as a third file.
    EXPECT_EQ(again->files,
              (std::vector<std::string>{platform::display_path(profile_.entry("id-2")),
                                        platform::display_path(profile_.index())}));
  }
  EXPECT_EQ(applied_entry_id(Json::parse(read_file(profile_.index()))), "id-2");
  EXPECT_TRUE(fs::exists(profile_.entry("id-1")));

  testing::FaultFileSystem faulty;
  faulty.fail(testing::FileOp::remove_entry, profile_.entry("id-2"), "Permission denied", true);
  const platform::ScopedFileSystem scoped(faulty);
  const auto removed = target.unconfigure(sink_);
  ASSERT_TRUE(removed.has_value()) << removed.error().message();
  EXPECT_EQ(removed->warning_details,
            std::vector<NativeText>{entry_not_deleted_warning(
                platform::display_path(profile_.entry("id-2")), "Permission denied")});
  EXPECT_EQ(nlohmann::json::parse(read_file(profile_.index())), nlohmann::json::parse(kUserIndex))
      << "the user's entry is applied again";
  // The record is cleared although the file could not be deleted. Our entry is no longer listed,
  // so a record left behind could only mislead a later removal.
  EXPECT_EQ(SetupState(UserDirs{profile_.home(), profile_.local()})
                .read_state_record(TargetId::claude_app)
                .value(),
            std::nullopt);
}

// Two copies of the app configuring and removing both Claude targets at once: every change of the
// library and the state file is whole, so no entry file is left unlisted and the user gets their
// own configuration back in the end.
TEST_F(ClaudeAppTargetTest, TwoProcessesConfiguringAtOnceLeaveNoEntryBehind) {
  put_user_library();
  const std::string user_settings = "{\"env\": {\"ANTHROPIC_MODEL\": \"mine\"}}\n";
  AppProfile::put(profile_.settings(), user_settings);
  // Each process makes four changes a round, so 2 * 5 * 4 = 40 changes compete for the same files.
  constexpr int kRounds = 5;
  const auto done = testing::race_processes(2, [](std::size_t) {
    ProcessTiming timing;
    timing.captured_wait = std::chrono::seconds(5);
    // Built inside the process, with random ids. The fixture's counter would run separately in
    // each process and give both of them id-1, so their entry files would collide.
    ClaudeAppTarget app(
        BrandProfile::compiled_in(),
        [] {
          return ClaudeRemoteConfig{kBaseUrl, Json::object(), kModels, std::nullopt};
        },
        random_uuid_v4, timing);
    ClaudeCliTarget cli(BrandProfile::compiled_in(), [] {
      return ClaudeRemoteConfig{BrandProfile::compiled_in().gateway_base_url, Json::object(),
                                kModels, std::nullopt};
    });
    RecordingSink sink;
    int failures = 0;
    for (int round = 0; round < kRounds; ++round) {
      failures += !cli.configure("sk-same-key", sink).has_value();
      failures += !app.configure("sk-same-key", sink).has_value();
      // The other process may already have removed the setup made a moment ago. That has to count
      // as success with nothing to do, or this would fail at random.
      failures += !cli.unconfigure(sink).has_value();
      failures += !app.unconfigure(sink).has_value();
    }
    return failures == 0;
  });
  ASSERT_TRUE(done.has_value()) << done.error();
  for (const bool ok : *done) EXPECT_TRUE(ok) << "an operation failed";

  auto files = profile_.library_files();
  std::erase_if(files,
                [](const auto& file) { return file.first.find(".bak-") != std::string::npos; });
  ASSERT_EQ(files.count("_meta.json"), 1u);
  EXPECT_EQ(nlohmann::json::parse(files["_meta.json"]), nlohmann::json::parse(kUserIndex));
  // With the index checked and taken out, what is left must be exactly the user's two files.
  files.erase("_meta.json");
  EXPECT_EQ(files, (std::map<std::string, std::string>{{"user-1.json", kUserEntry},
                                                       {"user-2.json", kUserEntry}}))
      << "no entry file of ours is left";
  EXPECT_EQ(nlohmann::json::parse(read_file(profile_.settings())),
            nlohmann::json::parse(user_settings));
}

TEST_F(ClaudeAppTargetTest, TheEntryFileIsPrivateAndTheIndexKeepsItsMode) {
  put_user_library();
  // Set explicitly, since the mode of a new file depends on the umask of whoever runs the tests.
  fs::permissions(profile_.index(), static_cast<fs::perms>(0644));
  auto target = make_target();
  auto report = target.configure("sk-private", sink_);
  ASSERT_TRUE(report.has_value()) << report.error().message();
  // The entry file holds the key, so only its owner may read it. The index holds just ids and
  // names and keeps the mode the user gave it, as does its backup; the state file is private
  // again.
  EXPECT_EQ(mode_of(profile_.entry("id-1")), 0600u);
  EXPECT_EQ(mode_of(profile_.index()), 0644u);
  ASSERT_EQ(report->backups.size(), 1u);
  EXPECT_EQ(mode_of(platform::path_from_utf8(report->backups[0])), 0644u);
  EXPECT_EQ(mode_of(SetupState(UserDirs{profile_.home(), profile_.local()}).path()), 0600u);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// A configure killed between writing its entry file and the index leaves that file, holding the
// key and listed nowhere; a write killed midway leaves a temporary file of ours. Both go at the
// next configure or removal (sign-out's included, with nothing of ours listed), whatever their
// age; the user's files, listed or not, stay.
TEST_F(ClaudeAppTargetTest, LeftoversOfAKilledRunGoAtTheNextConfigureOrRemoval) {
  // The leftover entry carries the compiled-in address, while the target's remote configuration
  // supplies kBaseUrl. The entry must be recognised all the same, and during a removal too.
  const std::string gateway = BrandProfile::compiled_in().gateway_base_url;
  for (const bool removal : {false, true}) {
    SCOPED_TRACE(removal ? "removal" : "configure");
    fs::remove_all(profile_.library());
    put_user_library();
    const fs::path stray = profile_.entry("0b7f3c2e-5d1a-4c8e-9f6b-2a4d8e1c7b90");
    AppProfile::put(stray,
                    render_settings_json(claude_app_entry_document(gateway, "sk-killed", kModels)));
    const fs::path temporary = profile_.library() / "._meta.json.tmp-Ab12Cd";
    AppProfile::put(temporary, "{\"entries\": []}");
    const fs::path unlisted = profile_.entry("user-old");
    AppProfile::put(unlisted, kUserEntry);
    // Built by the same function as the leftover, so the shape of the document alone does not make
    // a file ours. This one points to another gateway and must stay.
    const fs::path elsewhere = profile_.entry("user-proxy");
    AppProfile::put(elsewhere, render_settings_json(claude_app_entry_document(
                                   "https://proxy.example/v1", "sk-user-own", kModels)));

    auto target = make_target();
    auto report = removal ? target.unconfigure(sink_) : target.configure("sk-new", sink_);
    ASSERT_TRUE(report.has_value()) << report.error().message();
    EXPECT_FALSE(fs::exists(stray));
    EXPECT_FALSE(fs::exists(temporary));
    // True for the removal as well, where no entry of ours was listed and sweeping up the
    // leftovers was the only work done.
    EXPECT_TRUE(report->changed);
    for (const fs::path& gone : {stray, temporary}) {
      EXPECT_NE(std::find(report->files.begin(), report->files.end(), platform::display_path(gone)),
                report->files.end())
          << gone;
    }
    for (const fs::path& kept : {unlisted, elsewhere, profile_.entry("user-1")}) {
      EXPECT_TRUE(fs::exists(kept)) << kept;
    }
  }
}

// The user renamed our entry: it is theirs now and removal leaves it, but after signing out the
// user learns that it still holds the key, by its name and file; other entries are not named.
TEST_F(ClaudeAppTargetTest, ARenamedEntryThatKeepsTheKeyIsNamed) {
  put_user_library();
  auto target = make_target();
  ASSERT_TRUE(target.configure("sk-signed-out", sink_).has_value());
  Json index = Json::parse(read_file(profile_.index()));
  // Ownership goes by the entry's name, so the new name takes it out of our hands, although its
  // id, its file and its place as the applied entry stay the same.
  for (auto& entry : index["entries"]) {
    if (entry["name"] == "Quorvane") entry["name"] = "Quorvane (meu)";
  }
  AppProfile::put(profile_.index(), render_settings_json(index));
  // The same gateway address with a different key: the entry must not be named below, which shows
  // that the search goes by the key and not by the address.
  AppProfile::put(profile_.entry("user-1"),
                  render_settings_json(claude_app_entry_document(kBaseUrl, "sk-other", kModels)));

  auto removed = target.unconfigure(sink_);
  ASSERT_TRUE(removed.has_value()) << removed.error().message();
  EXPECT_FALSE(removed->changed);
  // Asked after the removal, which left both the entry and its file in place. The name comes from
  // the index, so the user sees the one they chose.
  EXPECT_EQ(target.key_kept_elsewhere("sk-signed-out"),
            std::vector<NativeText>{
                NativeText(TextCode::warning_entry_renamed_keeps_key,
                           {{"name", Json("Quorvane (meu)")},
                            {"file", Json(platform::display_path(profile_.entry("id-1")))}})});
  EXPECT_TRUE(target.key_kept_elsewhere("sk-never-seen").empty());
  EXPECT_EQ(read_file(profile_.entry("id-1")), entry_text("sk-signed-out"));
}

}  // namespace
}  // namespace qv
