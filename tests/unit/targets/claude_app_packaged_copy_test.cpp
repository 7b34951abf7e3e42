// The packaged desktop app on Windows 10: its package's exclusion of Claude-3p from write
// virtualization needs build 20348, so below that the app's own writes land in the package's
// LocalCache and, once that copy of the library exists, the app reads it. Configure and removal
// work on both copies, detection reads what the app reads, and removal leaves our key in neither.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "app_profile.h"
#include "platform/linux/file_registry.h"
#include "support/recording_sink.h"
#include "targets/claude_app.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::AppProfile;
using testing::read_file;
using testing::RecordingSink;

constexpr const char* kKey = "sk-live-Zq9x-copy";

std::string user_index(const std::string& applied) {
  return R"({"appliedId":")" + applied +
         R"(","entries":[{"id":"user-1","name":"Work"},{"id":"user-2","name":"Home"}]})";
}

// Members in any order: the removal rule moves "appliedId" to the end.
nlohmann::json unordered(const std::string& text) {
  return nlohmann::json::parse(text);
}

class PackagedCopyTest : public ::testing::Test {
 protected:
  fs::path copy() const {
    return profile_.local() / "Packages" / "Claude_pzs8sxrjxfjjc" / "LocalCache" / "Local" /
           "Claude-3p" / "configLibrary";
  }

  // The machine's Windows build, in the registry stand-in of the profile.
  void windows_build(const std::string& build) {
    AppProfile::put(profile_.home() / ".quorvane-registry.json",
                    R"({"HKEY_LOCAL_MACHINE": {"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion": )"
                    R"({"CurrentBuildNumber": {"type": "REG_SZ", "data": ")" +
                        build + R"("}}}})");
  }

  ClaudeAppTarget make_target() {
    ProcessTiming timing;
    timing.captured_wait = std::chrono::seconds(5);
    return ClaudeAppTarget(
        BrandProfile::compiled_in(),
        [] {
          return ClaudeRemoteConfig{
              "https://gateway.test", Json::object(), {"claude-sonnet-4-5"}, std::nullopt};
        },
        [this] { return "id-" + std::to_string(++ids_); }, timing, *registry_);
  }

  // Every file under a folder (backups aside), by name, with its content.
  static std::map<std::string, std::string> files_in(const fs::path& folder) {
    std::map<std::string, std::string> files;
    std::error_code ignored;
    if (!fs::exists(folder, ignored)) return files;
    for (const auto& item : fs::directory_iterator(folder)) {
      const std::string name = item.path().filename().string();
      if (name.find(".bak-") == std::string::npos) files[name] = read_file(item.path());
    }
    return files;
  }

  static bool holds_key(const std::map<std::string, std::string>& files) {
    return std::ranges::any_of(files, [](const auto& file) { return file.second.contains(kKey); });
  }

  AppProfile profile_;
  std::unique_ptr<platform::Registry> registry_ =
      platform::make_file_registry(profile_.home() / ".quorvane-registry.json");
  RecordingSink sink_;
  int ids_ = 0;
};

TEST_F(PackagedCopyTest, Windows10ConfiguresAndCleansBothCopies) {
  windows_build("19045");
  AppProfile::put(profile_.index(), user_index("user-2"));
  AppProfile::put(copy() / "_meta.json", user_index("user-1"));
  auto target = make_target();
  EXPECT_EQ(target.gateway_state(), GatewayState::other);

  auto configured = target.configure(kKey, sink_);
  ASSERT_TRUE(configured.has_value()) << configured.error().message();
  for (const fs::path& folder : {profile_.library(), copy()}) {
    SCOPED_TRACE(folder.string());
    const auto index = Json::parse(read_file(folder / "_meta.json"));
    EXPECT_EQ(index["appliedId"], "id-1");
    EXPECT_EQ(index["entries"].back(), Json::parse(R"({"id":"id-1","name":"Quorvane"})"));
    EXPECT_EQ(Json::parse(read_file(folder / "id-1.json"))["inferenceGatewayApiKey"], kKey);
  }
  EXPECT_EQ(configured->files,
            (std::vector<std::string>{(profile_.library() / "id-1.json").string(),
                                      profile_.index().string(), (copy() / "id-1.json").string(),
                                      (copy() / "_meta.json").string()}));
  ASSERT_EQ(configured->backups.size(), 2u);
  EXPECT_EQ(read_file(configured->backups[1]), user_index("user-1"));
  // What each copy applied before: the real folder's under the record's usual member.
  EXPECT_EQ(Json::parse(read_file(profile_.state()))["claude_app"],
            Json::parse(R"({"previous_applied_id":"user-2",)"
                        R"("packaged_previous_applied_id":"user-1"})"));
  EXPECT_EQ(target.gateway_state(), GatewayState::ours);
  EXPECT_EQ(target.key_state()->key, kKey);

  auto removed = target.unconfigure(sink_);
  ASSERT_TRUE(removed.has_value()) << removed.error().message();
  EXPECT_EQ(removed->backups.size(), 2u);
  EXPECT_EQ(unordered(read_file(profile_.index())), unordered(user_index("user-2")));
  EXPECT_EQ(unordered(read_file(copy() / "_meta.json")), unordered(user_index("user-1")));
  EXPECT_FALSE(holds_key(files_in(profile_.library())));
  EXPECT_FALSE(holds_key(files_in(copy())));
  EXPECT_EQ(read_file(profile_.state()), "{}\n");
}

// Detection reads what the app reads: the copy's index wins over the real folder's, and an entry
// file only the real folder holds is still seen.
TEST_F(PackagedCopyTest, DetectionReadsWhatTheAppReads) {
  windows_build("19045");
  AppProfile::put(profile_.index(),
                  R"({"appliedId":"ours","entries":[{"id":"ours","name":"Quorvane"}]})");
  AppProfile::put(profile_.entry("ours"), R"({"inferenceGatewayApiKey":"sk-real"})");
  fs::create_directories(copy());
  auto target = make_target();
  // A copy without an index: the real folder's shows through.
  EXPECT_EQ(target.gateway_state(), GatewayState::ours);
  EXPECT_EQ(target.key_state()->key, "sk-real");

  AppProfile::put(copy() / "_meta.json", user_index("user-1"));
  EXPECT_EQ(target.gateway_state(), GatewayState::other);

  AppProfile::put(copy() / "_meta.json", read_file(profile_.index()));
  EXPECT_EQ(target.gateway_state(), GatewayState::ours);
  EXPECT_EQ(target.key_state()->key, "sk-real");
  AppProfile::put(copy() / "ours.json", R"({"inferenceGatewayApiKey":"sk-copy"})");
  EXPECT_EQ(target.key_state()->key, "sk-copy");

  // Windows 11 honours the exclusion: the app reads the real folder whatever the copy says.
  windows_build("22631");
  AppProfile::put(copy() / "_meta.json", user_index("user-1"));
  EXPECT_EQ(target.gateway_state(), GatewayState::ours);
  EXPECT_EQ(target.key_state()->key, "sk-real");
}

TEST_F(PackagedCopyTest, TheCopyIsLeftAloneWhereTheAppDoesNotReadIt) {
  struct Case {
    const char* name;
    std::optional<std::string> build;  // nullopt: none in the registry
    bool copy_exists;
  };
  for (const Case& c :
       {Case{"Windows 11", "22631", true}, Case{"build unknown", std::nullopt, true},
        Case{"Windows 10 without the copy", "19045", false}}) {
    SCOPED_TRACE(c.name);
    AppProfile profile;
    registry_ = platform::make_file_registry(profile.home() / ".quorvane-registry.json");
    if (c.build) {
      AppProfile::put(
          profile.home() / ".quorvane-registry.json",
          R"({"HKEY_LOCAL_MACHINE": {"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion": )"
          R"({"CurrentBuildNumber": {"type": "REG_SZ", "data": ")" +
              *c.build + R"("}}}})");
    }
    const fs::path packaged = profile.local() / "Packages" / "Claude_pzs8sxrjxfjjc" / "LocalCache" /
                              "Local" / "Claude-3p" / "configLibrary";
    if (c.copy_exists) AppProfile::put(packaged / "_meta.json", user_index("user-1"));
    auto configured = make_target().configure(kKey, sink_);
    ASSERT_TRUE(configured.has_value()) << configured.error().message();
    EXPECT_EQ(configured->files.size(), 2u);
    std::map<std::string, std::string> untouched;
    if (c.copy_exists) untouched["_meta.json"] = user_index("user-1");
    EXPECT_EQ(files_in(packaged), untouched);
  }
}

// Configured on Windows 10, then Windows was upgraded: removal still takes our entry and key out
// of the copy the app no longer reads, and gives it back the entry it had applied.
TEST_F(PackagedCopyTest, RemovalCleansTheCopyAfterAnUpgrade) {
  windows_build("19045");
  AppProfile::put(copy() / "_meta.json", user_index("user-1"));
  auto target = make_target();
  ASSERT_TRUE(target.configure(kKey, sink_).has_value());
  ASSERT_TRUE(holds_key(files_in(copy())));

  windows_build("26100");
  auto removed = target.unconfigure(sink_);
  ASSERT_TRUE(removed.has_value()) << removed.error().message();
  EXPECT_EQ(removed->files,
            (std::vector<std::string>{
                profile_.index().string(), (profile_.library() / "id-1.json").string(),
                (copy() / "_meta.json").string(), (copy() / "id-1.json").string()}));
  EXPECT_EQ(unordered(read_file(copy() / "_meta.json")), unordered(user_index("user-1")));
  EXPECT_FALSE(holds_key(files_in(copy())));
  EXPECT_FALSE(holds_key(files_in(profile_.library())));
}

// A copy the app no longer reads never stops a removal: one that cannot be read stays as it is.
TEST_F(PackagedCopyTest, AnUnreadableCopyTheAppNoLongerReadsIsLeftAsItIs) {
  windows_build("22631");
  auto target = make_target();
  ASSERT_TRUE(target.configure(kKey, sink_).has_value());
  AppProfile::put(copy() / "_meta.json", "{\"appliedId\": ");
  auto removed = target.unconfigure(sink_);
  ASSERT_TRUE(removed.has_value()) << removed.error().message();
  EXPECT_EQ(removed->files.size(), 2u);
  EXPECT_EQ(read_file(copy() / "_meta.json"), "{\"appliedId\": ");
  EXPECT_FALSE(holds_key(files_in(profile_.library())));
}

// An unusable index in either copy refuses the change before anything is written.
TEST_F(PackagedCopyTest, AnUnusableCopyChangesNothing) {
  windows_build("19045");
  AppProfile::put(profile_.index(), user_index("user-2"));
  AppProfile::put(copy() / "_meta.json", R"({"entries": {"id": "x"}})");
  auto target = make_target();
  auto configured = target.configure(kKey, sink_);
  ASSERT_FALSE(configured.has_value());
  EXPECT_EQ(configured.error().kind(), ErrorKind::invalid_existing);
  EXPECT_EQ(files_in(profile_.library()),
            (std::map<std::string, std::string>{{"_meta.json", user_index("user-2")}}));
  EXPECT_EQ(files_in(copy()),
            (std::map<std::string, std::string>{{"_meta.json", R"({"entries": {"id": "x"}})"}}));
  EXPECT_FALSE(fs::exists(profile_.state()));
}

}  // namespace
}  // namespace qv
