#include "system/files/state_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "fault_file_system.h"
#include "support/process_race.h"
#include "system/files/notices.h"
#include "system/formats/settings_json.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::FaultFileSystem;
using testing::FileOp;
using testing::put_file;
using testing::read_file;
using testing::TempDir;

UserDirs dirs_in(const TempDir& dir) {
  return UserDirs{dir / "home", dir / "local"};
}

TEST(SetupState, LivesInTheApplicationFolderOfLocalAppData) {
  const UserDirs dirs{"/home/ana", "/home/ana/AppData/Local"};
  EXPECT_EQ(platform::display_path(SetupState(dirs).path()),
            "/home/ana/AppData/Local/Quorvane Setup/state.json");
}

TEST(SetupState, StoresRecordsPerTargetInTheFixedLayout) {
  TempDir dir;
  const SetupState state(dirs_in(dir));
  EXPECT_EQ(state.read_state_record(TargetId::claude_cli).value(), std::nullopt);
  EXPECT_FALSE(fs::exists(dir / "local")) << "reading creates nothing";

  ASSERT_TRUE(state
                  .put_state_record(TargetId::claude_cli,
                                    Json::parse(R"({"previous":{"A":"1"},"written":["A"]})"))
                  .has_value());
  ASSERT_TRUE(
      state.put_state_record(TargetId::claude_app, Json::parse(R"({"previous_applied_id":"x"})"))
          .has_value());
  // Replacing keeps the record's position.
  ASSERT_TRUE(
      state.put_state_record(TargetId::claude_cli, Json::parse(R"({"written":[]})")).has_value());
  EXPECT_EQ(read_file(state.path()),
            "{\n"
            "  \"claude_cli\": {\n"
            "    \"written\": []\n"
            "  },\n"
            "  \"claude_app\": {\n"
            "    \"previous_applied_id\": \"x\"\n"
            "  }\n"
            "}\n");
  EXPECT_EQ(state.read_state_record(TargetId::claude_app).value(),
            Json::parse(R"({"previous_applied_id":"x"})"));
  EXPECT_EQ(state.read_state_record(TargetId::codex_app).value(), std::nullopt);
}

// Commands for different targets run on different workers; neither may lose the other's record.
TEST(SetupState, RecordsOfTargetsChangedAtTheSameTimeAreAllKept) {
  TempDir dir;
  const SetupState state(dirs_in(dir));
  const std::vector<TargetId> targets{TargetId::claude_cli, TargetId::claude_app,
                                      TargetId::codex_cli};
  std::vector<std::jthread> workers;
  for (TargetId id : targets) {
    workers.emplace_back([&state, id] {
      for (int round = 0; round < 60; ++round) {
        ASSERT_TRUE(state.put_state_record(id, Json{{"round", round}}).has_value());
        if (round % 3 == 2) {
          ASSERT_TRUE(state.remove_state_record(id).has_value());
        }
      }
      ASSERT_TRUE(state.put_state_record(id, Json{{"round", "last"}}).has_value());
    });
  }
  workers.clear();
  for (TargetId id : targets) {
    EXPECT_EQ(state.read_state_record(id).value(), Json({{"round", "last"}})) << to_string(id);
  }
}

TEST(SetupState, RemovingMovesTheLastRecordAndKeepsAnEmptiedFile) {
  TempDir dir;
  const SetupState state(dirs_in(dir));
  for (TargetId id : {TargetId::claude_cli, TargetId::codex_cli, TargetId::claude_app}) {
    ASSERT_TRUE(state.put_state_record(id, Json::object()).has_value());
  }
  ASSERT_TRUE(state.remove_state_record(TargetId::claude_cli).has_value());
  EXPECT_EQ(read_file(state.path()), "{\n  \"claude_app\": {},\n  \"codex_cli\": {}\n}\n");
  ASSERT_TRUE(state.remove_state_record(TargetId::codex_cli).has_value());
  ASSERT_TRUE(state.remove_state_record(TargetId::claude_app).has_value());
  EXPECT_EQ(read_file(state.path()), "{}\n");
}

TEST(SetupState, RemovingAnAbsentRecordWritesNothing) {
  TempDir dir;
  FaultFileSystem watched;
  const SetupState state(dirs_in(dir), watched);

  ASSERT_TRUE(state.remove_state_record(TargetId::claude_cli).has_value());
  EXPECT_FALSE(fs::exists(dir / "local")) << "no file, no folder created";

  // Written by hand in another layout: stays byte for byte.
  const std::string compact = "{\"claude_app\":{\"previous_applied_id\":\"x\"}}";
  put_file(state.path(), compact);
  ASSERT_TRUE(state.remove_state_record(TargetId::claude_cli).has_value());
  EXPECT_EQ(read_file(state.path()), compact);
  EXPECT_TRUE(watched.changes().empty());
}

TEST(SetupState, UnreadableContentIsReportedAndTreatedAsEmpty) {
  const std::vector<std::string> contents = {
      "{not json", "[]", "null", "\"text\"",
      std::string("{\"claude_cli\":{}}") + '\0' + "{\"claude_app\":{}}"};
  for (const std::string& content : contents) {
    SCOPED_TRACE(content);
    TempDir dir;
    const SetupState state(dirs_in(dir));
    put_file(state.path(), content);

    ::testing::internal::CaptureStderr();
    const auto record = state.read_state_record(TargetId::claude_cli);
    const std::string diagnostics = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(*record, std::nullopt);
    EXPECT_EQ(diagnostics, std::string(kUnreadableStateLine) + "\n");
    EXPECT_EQ(read_file(state.path()), content) << "taking changes nothing";

    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(state.put_state_record(TargetId::codex_app, Json::object()).has_value());
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_file(state.path()), "{\n  \"codex_app\": {}\n}\n");
  }
}

// Damage as a power cut or a full disk leaves it: the file's bytes are kept aside before the next
// change writes a new one, and a record that was in them counts as lost, not as absent.
TEST(SetupState, AnUnreadableFileIsSetAsideBeforeAChangeNeverOverwritten) {
  const std::string whole =
      R"({"claude_cli":{"previous":{"ANTHROPIC_MODEL":"mine"},"written":[]}})";
  const std::vector<std::pair<const char*, std::string>> contents = {
      {"NUL tail", whole + std::string(512, '\0')},
      {"cut in half", whole.substr(0, whole.size() / 2)},
      {"all NULs", std::string(512, '\0')},
      {"an array", "[]"},
      {"not UTF-8", "{\"a\":\"\xC3\"}"},
  };
  for (const auto& [name, content] : contents) {
    SCOPED_TRACE(name);
    TempDir dir;
    const SetupState state(dirs_in(dir));
    put_file(state.path(), content);

    ::testing::internal::CaptureStderr();
    const auto lost = state.look_up_state_record(TargetId::claude_cli);
    ASSERT_TRUE(lost.has_value());
    EXPECT_EQ(lost->record, std::nullopt);
    EXPECT_TRUE(lost->lost);
    ASSERT_TRUE(state.remove_state_record(TargetId::claude_cli).has_value());
    EXPECT_EQ(read_file(state.path()), content) << "removing leaves the file as it is";

    ASSERT_TRUE(
        state.put_state_record(TargetId::claude_app, Json::parse(R"({"previous_applied_id":"x"})"))
            .has_value());
    const std::string diagnostics = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_file(state.path()),
              "{\n  \"claude_app\": {\n    \"previous_applied_id\": \"x\"\n  }\n}\n");
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(state.path().parent_path())) {
      if (entry.path().filename().string().starts_with("state.json.unreadable-")) {
        aside.push_back(entry.path());
      }
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(read_file(aside[0]), content);
    EXPECT_EQ(aside[0].filename().string().size(),
              std::string("state.json.unreadable-").size() + 15);
    EXPECT_NE(diagnostics.find(std::string(kSetAsideStateLine) + aside[0].string() + "\n"),
              std::string::npos)
        << diagnostics;

    // The new file reads again; a record missing from it may have been in the one set aside.
    const auto after = state.look_up_state_record(TargetId::claude_cli);
    EXPECT_EQ(after->record, std::nullopt);
    EXPECT_TRUE(after->lost);
    const auto kept = state.look_up_state_record(TargetId::claude_app);
    EXPECT_EQ(kept->record, Json::parse(R"({"previous_applied_id":"x"})"));
    EXPECT_FALSE(kept->lost);
  }

  // When the copy cannot be made, nothing is written.
  TempDir dir;
  FaultFileSystem faulty;
  const SetupState state(dirs_in(dir), faulty);
  put_file(state.path(), "[]");
  faulty.fail(FileOp::copy, state.path(), "No space left on device");
  ::testing::internal::CaptureStderr();
  const auto put = state.put_state_record(TargetId::claude_cli, Json::object());
  ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(put.has_value());
  EXPECT_EQ(put.error(), SetupError::io(state.path().string(), "No space left on device"));
  EXPECT_EQ(read_file(state.path()), "[]");
}

// A state file nested `depth` levels deep whose claude_cli record keeps a previous value.
std::string state_nested(std::size_t depth) {
  const std::size_t value_depth = depth - 3;
  return R"({"claude_cli":{"previous":{"A":)" + std::string(value_depth, '[') +
         std::string(value_depth, ']') + "}}}";
}

// The state file keeps a settings value one level deeper than the settings file held it, so it
// reads one level deeper than any settings file; beyond that it is unreadable, never a crash.
TEST(SetupState, ReadsRecordsUpToTheNestingLimit) {
  const std::vector<std::pair<std::size_t, bool>> cases = {
      {kMaxJsonDepth, true}, {kMaxJsonDepth + 1, false}, {5000, false}};
  for (const auto& [depth, readable] : cases) {
    SCOPED_TRACE(depth);
    TempDir dir;
    const SetupState state(dirs_in(dir));
    const std::string content = state_nested(depth);
    put_file(state.path(), content);

    ::testing::internal::CaptureStderr();
    const auto record = state.read_state_record(TargetId::claude_cli);
    const std::string diagnostics = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(record.has_value());
    if (readable) {
      ASSERT_TRUE(record->has_value());
      EXPECT_EQ((**record)["previous"]["A"], Json::parse(content)["claude_cli"]["previous"]["A"]);
      EXPECT_EQ(diagnostics, "");
    } else {
      EXPECT_EQ(*record, std::nullopt);
      EXPECT_EQ(diagnostics, std::string(kUnreadableStateLine) + "\n");
    }
    EXPECT_EQ(read_file(state.path()), content);
  }
}

TEST(SetupState, ReadFailuresAreIoAndWriteNothing) {
  TempDir dir;
  FaultFileSystem faulty;
  const SetupState state(dirs_in(dir), faulty);
  put_file(state.path(), "{\"claude_cli\":{}}");
  faulty.fail(FileOp::read, state.path(), "Permission denied", true);
  const SetupError expected = SetupError::io(state.path().string(), "Permission denied");

  EXPECT_EQ(state.read_state_record(TargetId::claude_cli).error(), expected);
  EXPECT_EQ(state.put_state_record(TargetId::claude_cli, Json::object()).error(), expected);
  EXPECT_EQ(state.remove_state_record(TargetId::claude_cli).error(), expected);
  EXPECT_TRUE(faulty.changes().empty());
}

TEST(SetupState, AChangeWaitsForAnotherHolderOfTheLockThenFailsAsIo) {
  TempDir dir;
  const SetupState state(dirs_in(dir), platform::system_file_system(),
                         std::chrono::milliseconds(100));
  const std::string before = R"({"claude_app":{"previous_applied_id":"x"}})";
  put_file(state.path(), before);
  EXPECT_EQ(state.lock_path(), dir / "local" / "Quorvane Setup" / "state.json.lock");

  auto held =
      platform::native_file_system().lock_file(state.lock_path(), std::chrono::milliseconds(100));
  ASSERT_TRUE(held.has_value());
  const auto put = state.put_state_record(TargetId::claude_cli, Json::object());
  const auto removed = state.remove_state_record(TargetId::claude_app);
  for (const auto* outcome : {&put, &removed}) {
    ASSERT_FALSE(outcome->has_value());
    EXPECT_EQ(outcome->error().kind(), ErrorKind::io);
    EXPECT_NE(outcome->error().message().find(state.path().string()), std::string::npos)
        << outcome->error().message();
  }
  EXPECT_EQ(read_file(state.path()), before);
  // Reading needs no lock: the file is only ever replaced whole.
  EXPECT_EQ(state.read_state_record(TargetId::claude_app).value(),
            Json::parse(R"({"previous_applied_id":"x"})"));

  held->reset();
  ASSERT_TRUE(state.put_state_record(TargetId::claude_cli, Json::object()).has_value());
  ASSERT_TRUE(state.remove_state_record(TargetId::claude_app).has_value());
  EXPECT_EQ(read_file(state.path()), "{\n  \"claude_cli\": {}\n}\n");
}

TEST(SetupState, TheFileIsReadableByTheUserAlone) {
  TempDir dir;
  const SetupState state(dirs_in(dir));
  put_file(state.path(), "{\"codex_app\":{}}");
  fs::permissions(state.path(), static_cast<fs::perms>(0644));
  ASSERT_TRUE(state.put_state_record(TargetId::claude_cli, Json{{"previous", "sk-own"}}));
  struct stat info {};
  ASSERT_EQ(::stat(state.path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(SetupState, RestoringPutsBackTheEarlierRecordOrNone) {
  TempDir dir;
  const SetupState state(dirs_in(dir));
  ASSERT_TRUE(state.put_state_record(TargetId::claude_app, Json{{"previous_applied_id", "a"}}));
  ASSERT_TRUE(state.put_state_record(TargetId::claude_cli, Json{{"written", "new"}}));

  ASSERT_TRUE(state.restore_state_record(TargetId::claude_cli, Json{{"written", "old"}}));
  EXPECT_EQ(state.read_state_record(TargetId::claude_cli).value(), Json({{"written", "old"}}));
  ASSERT_TRUE(state.restore_state_record(TargetId::claude_cli, std::nullopt));
  EXPECT_EQ(state.read_state_record(TargetId::claude_cli).value(), std::nullopt);
  EXPECT_EQ(state.read_state_record(TargetId::claude_app).value(),
            Json({{"previous_applied_id", "a"}}));
}

// Two processes (two copies of the app) change their own records of the one file at the same
// time, many rounds, each checking after every change that its record is there and whole. Without
// a lock across processes one overwrites the other's change with what it read before it.
TEST(SetupState, TwoProcessesChangingTheFileAtOnceLoseNoRecord) {
  TempDir dir;
  const UserDirs dirs = dirs_in(dir);
  constexpr int kRounds = 60;
  // Each process: its target, and whether it removes before putting (both orders).
  const std::pair<TargetId, bool> processes[] = {{TargetId::claude_cli, false},
                                                 {TargetId::claude_app, true}};
  const auto done = testing::race_processes(std::size(processes), [&](std::size_t index) {
    const auto& [id, remove_first] = processes[index];
    const SetupState state(dirs);
    int faults = 0;
    for (int round = 0; round < kRounds; ++round) {
      const Json record{{"round", round}, {"padding", std::string(round * 64, 'p')}};
      auto check = [&](const std::optional<Json>& expected) {
        auto now = state.read_state_record(id);
        if (!now || *now != expected) ++faults;
      };
      if (remove_first) {
        if (!state.remove_state_record(id)) ++faults;
        check(std::nullopt);
      }
      if (!state.put_state_record(id, record)) ++faults;
      check(record);
      if (!remove_first) {
        if (!state.remove_state_record(id)) ++faults;
        check(std::nullopt);
        if (!state.put_state_record(id, record)) ++faults;
        check(record);
      }
    }
    return faults == 0;
  });
  ASSERT_TRUE(done.has_value()) << done.error();
  for (const bool ok : *done) EXPECT_TRUE(ok) << "a process saw its record lost, stale or torn";

  const SetupState state(dirs);
  const Json last_round{{"round", kRounds - 1}, {"padding", std::string((kRounds - 1) * 64, 'p')}};
  EXPECT_EQ(state.read_state_record(TargetId::claude_cli).value(), last_round);
  EXPECT_EQ(state.read_state_record(TargetId::claude_app).value(), last_round);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// A member given twice is damage too: which of the two values was meant cannot be told, so the
// file is never trusted with its last one.
TEST(SetupState, AMemberGivenTwiceMakesTheFileUnreadable) {
  const std::vector<std::string> contents = {
      R"({"claude_cli":{"previous":{"A":"mine"}},"claude_cli":{"previous":{}}})",
      R"({"claude_cli":{"previous":{"A":"mine","A":"other"}}})",
  };
  for (const std::string& content : contents) {
    SCOPED_TRACE(content);
    TempDir dir;
    const SetupState state(dirs_in(dir));
    put_file(state.path(), content);
    ::testing::internal::CaptureStderr();
    const auto lookup = state.look_up_state_record(TargetId::claude_cli);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string(kUnreadableStateLine) + "\n");
    ASSERT_TRUE(lookup.has_value());
    EXPECT_EQ(lookup->record, std::nullopt);
    EXPECT_TRUE(lookup->lost);
  }
}

// After every save the same text is kept beside the file. Damage afterwards costs no record: it
// is read from that copy, and the next change sets the damaged bytes aside (telling the user
// where, in the command's answer) and writes both again.
TEST(SetupState, ADamagedFileIsReadFromTheCopyKeptAfterItsLastSave) {
  TempDir dir;
  const SetupState state(dirs_in(dir));
  const Json record = Json::parse(R"({"previous":{"ANTHROPIC_MODEL":"mine"},"written":[]})");
  ASSERT_TRUE(state.put_state_record(TargetId::claude_cli, record).has_value());
  const std::string saved = read_file(state.path());
  EXPECT_EQ(read_file(state.last_good_path()), saved);
  EXPECT_EQ(state.last_good_path().filename(), "state.json.last-good");

  for (const std::string& damage : {std::string(4, '\0'), std::string("}"), std::string(",")}) {
    SCOPED_TRACE(damage);
    put_file(state.path(), saved + damage);
    ::testing::internal::CaptureStderr();
    const auto lookup = state.look_up_state_record(TargetId::claude_cli);
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(lookup.has_value());
    EXPECT_EQ(lookup->record, record);
    EXPECT_FALSE(lookup->lost);
  }

  NoticeCollector notices;
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(state.put_state_record(TargetId::codex_app, Json::object()).has_value());
  ::testing::internal::GetCapturedStderr();
  const Json both = Json::parse(R"({"claude_cli":)" + record.dump() + R"(,"codex_app":{}})");
  EXPECT_EQ(read_file(state.path()), render_settings_json(both));
  EXPECT_EQ(read_file(state.last_good_path()), render_settings_json(both));
  std::vector<fs::path> aside;
  for (const auto& entry : fs::directory_iterator(state.path().parent_path())) {
    if (entry.path().filename().string().starts_with("state.json.unreadable-")) {
      aside.push_back(entry.path());
    }
  }
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(read_file(aside[0]), saved + ",");
  EXPECT_EQ(notices.take(),
            std::vector<NativeText>{NativeText(TextCode::warning_state_set_aside,
                                               {{"path", Json(aside[0].string())}})});

  // Removing a record of a damaged file works from the copy as well, reading the damaged file
  // once: it is told about once, then set aside.
  put_file(state.path(), std::string(8, '\0'));
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(state.remove_state_record(TargetId::claude_cli).has_value());
  const std::string diagnostics = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(read_file(state.path()), "{\n  \"codex_app\": {}\n}\n");
  EXPECT_TRUE(diagnostics.starts_with(std::string(kUnreadableStateLine) + "\n" +
                                      std::string(kSetAsideStateLine)))
      << diagnostics;
  EXPECT_EQ(std::ranges::count(diagnostics, '\n'), 2);
}

}  // namespace
}  // namespace qv
