#include "system/files/settings_file.h"

#include <gtest/gtest.h>

#include <functional>

#include "fault_file_system.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

using testing::FaultFileSystem;
using testing::FileOp;
using testing::list_tree;
using testing::put_file;
using testing::read_file;
using testing::TempDir;

std::string io_message(const fs::path& path, const std::string& text) {
  return SetupError::io(platform::display_path(path), text).message();
}

TEST(ReadOptionalText, ReturnsTheExactContentOrNothing) {
  TempDir dir;
  const std::string bytes = "\xEF\xBB\xBF{\r\n  \"é\": \"😀\"\r\n}";
  put_file(dir / "settings.json", bytes);
  put_file(dir / "empty.json", "");

  EXPECT_EQ(read_optional_text(dir / "settings.json").value(), bytes);
  EXPECT_EQ(read_optional_text(dir / "empty.json").value(), "");
  EXPECT_EQ(read_optional_text(dir / "missing.json").value(), std::nullopt);
  EXPECT_EQ(read_optional_text(dir / "no-folder" / "missing.json").value(), std::nullopt);
}

TEST(ReadOptionalText, TextThatIsNotUtf8IsInvalidExistingOtherFailuresIo) {
  TempDir dir;
  fs::create_directories(dir / "folder.json");
  const std::vector<std::pair<const char*, std::string>> invalid_utf8 = {
      {"stray byte", "{\"a\":\"\xff\"}"},
      {"overlong form", "{\"a\":\"\xC0\x80\"}"},
      {"surrogate", "{\"a\":\"\xED\xA0\x80\"}"},
      {"above U+10FFFF", "{\"a\":\"\xF4\x90\x80\x80\"}"},
      {"truncated at the end", "{}\xE2\x82"},
      {"Latin-1 text", "{\"a\":\"caf\xE9\"}"},
      {"UTF-16 LE with its mark", std::string("\xFF\xFE{\0}\0", 6)},
      {"UTF-16 BE with its mark", std::string("\xFE\xFF\0{\0}", 6)},
  };
  for (const auto& [name, bytes] : invalid_utf8) {
    SCOPED_TRACE(name);
    put_file(dir / "bad.json", bytes);
    const auto read = read_optional_text(dir / "bad.json");
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind(), ErrorKind::invalid_existing);
    EXPECT_EQ(read.error().detail(), (dir / "bad.json").string());
  }

  const auto folder = read_optional_text(dir / "folder.json");
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.error().message(), io_message(dir / "folder.json", "Is a directory"));

  FaultFileSystem faulty;
  put_file(dir / "locked.json", "{}");
  faulty.fail(FileOp::read, dir / "locked.json", "Permission denied", true);
  const auto locked = read_optional_text(dir / "locked.json", faulty);
  ASSERT_FALSE(locked.has_value());
  EXPECT_EQ(locked.error().message(), io_message(dir / "locked.json", "Permission denied"));
}

TEST(ParseSettingsObject, GivesAnObjectOrNamesTheFile) {
  const fs::path path = "/home/ana/.claude/settings.json";
  EXPECT_EQ(parse_settings_object(std::nullopt, path).value(), Json::object());
  EXPECT_EQ(parse_settings_object("\xEF\xBB\xBF \n", path).value(), Json::object());
  EXPECT_EQ(parse_settings_object(R"({"b":1,"a":2})", path).value().dump(), R"({"b":1,"a":2})");
  for (const std::string text : {"[]", "null", "{", "\xEF\xBB\xBF[1]"}) {
    SCOPED_TRACE(text);
    const auto parsed = parse_settings_object(text, path);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error(), SetupError::of(ErrorKind::invalid_existing, path.string()));
  }
}

TEST(WriteSettingsFile, CreatesFoldersAndReplacesTheFileWhole) {
  TempDir dir;
  const fs::path fresh = dir / "a" / "b" / "settings.json";
  ASSERT_TRUE(write_settings_file(fresh, "{}\n").has_value());
  EXPECT_EQ(read_file(fresh), "{}\n");

  // The new content is a new file renamed over the old one: a second (hard) name keeps the old
  // content, whole, and nothing else is left in the folder.
  const fs::path existing = dir / "settings.json";
  const std::string previous = "{\n  \"long\": \"previous content\"\n}\n";
  put_file(existing, previous);
  fs::create_hard_link(existing, dir / "other-name.json");
  ASSERT_TRUE(write_settings_file(existing, "{}\n").has_value());
  EXPECT_EQ(read_file(existing), "{}\n");
  EXPECT_EQ(read_file(dir / "other-name.json"), previous);
  EXPECT_EQ(list_tree(dir.path()), (std::set<std::string>{"a", "a/b", "a/b/settings.json",
                                                          "other-name.json", "settings.json"}));
}

TEST(WriteSettingsFile, NamesTheFolderOrFileThatFailed) {
  TempDir dir;
  put_file(dir / "blocker", "not a folder");
  const auto blocked = write_settings_file(dir / "blocker" / "sub" / "settings.json", "{}\n");
  ASSERT_FALSE(blocked.has_value());
  EXPECT_EQ(blocked.error().kind(), ErrorKind::io);
  EXPECT_EQ(blocked.error().message().rfind(
                "Falha ao acessar o arquivo: " + (dir / "blocker" / "sub").string() + " (", 0),
            0u)
      << blocked.error().message();

  FaultFileSystem faulty;
  faulty.fail(FileOp::write, dir / "settings.json", "No space left on device");
  const auto full = write_settings_file(dir / "settings.json", "{}\n", faulty);
  ASSERT_FALSE(full.has_value());
  EXPECT_EQ(full.error().message(), io_message(dir / "settings.json", "No space left on device"));
}

// What a tool's configuration does with its settings file: read, change, back up, rewrite.
Result<std::optional<fs::path>> configure(const fs::path& path, platform::FileSystem& fs) {
  auto object = load_settings_object(path, fs);
  if (!object) return std::unexpected(object.error());
  put_member((*object)["env"], "ANTHROPIC_BASE_URL", "https://gateway.example/v1");
  return save_settings_object(path, *object, fs);
}

struct BadFileCase {
  const char* name;
  std::function<void(const fs::path&, FaultFileSystem&)> prepare;
  ErrorKind kind;
};

TEST(SaveSettingsObject, BadExistingFilesAreLeftExactlyAsTheyWere) {
  const std::vector<BadFileCase> cases = {
      {"invalid JSON", [](auto& p, auto&) { put_file(p, "{\"env\": {,}"); },
       ErrorKind::invalid_existing},
      {"array", [](auto& p, auto&) { put_file(p, "[]"); }, ErrorKind::invalid_existing},
      {"null", [](auto& p, auto&) { put_file(p, "null"); }, ErrorKind::invalid_existing},
      {"too deep", [](auto& p, auto&) { put_file(p, std::string(100'000, '[')); },
       ErrorKind::invalid_existing},
      {"invalid UTF-8", [](auto& p, auto&) { put_file(p, "{\"a\":\"\xff\"}"); },
       ErrorKind::invalid_existing},
      {"UTF-16 with its mark",
       [](auto& p, auto&) { put_file(p, std::string("\xFF\xFE{\0}\0", 6)); },
       ErrorKind::invalid_existing},
      {"a folder", [](auto& p, auto&) { fs::create_directories(p / "inner"); }, ErrorKind::io},
      {"unreadable",
       [](auto& p, FaultFileSystem& faulty) {
         put_file(p, "{}");
         faulty.fail(FileOp::read, p, "Permission denied", true);
       },
       ErrorKind::io},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path path = dir / ".claude" / "settings.json";
    FaultFileSystem faulty;
    c.prepare(path, faulty);
    const auto before = list_tree(dir.path());
    const std::string bytes = fs::is_regular_file(path) ? read_file(path) : "";

    const auto result = configure(path, faulty);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), c.kind);
    if (c.kind == ErrorKind::invalid_existing) {
      EXPECT_EQ(result.error().detail(), path.string());
    }
    EXPECT_TRUE(faulty.changes().empty());
    EXPECT_EQ(list_tree(dir.path()), before) << "no backup, nothing new";
    if (fs::is_regular_file(path)) {
      EXPECT_EQ(read_file(path), bytes);
    }
  }
}

TEST(SaveSettingsObject, BacksUpThenRewrites) {
  TempDir dir;
  const fs::path path = dir / ".claude" / "settings.json";
  const std::string original = "\xEF\xBB\xBF{\"model\":\"x\",\"env\":{\"A\":\"1\"}}";
  put_file(path, original);

  const auto backup = configure(path, platform::system_file_system());
  ASSERT_TRUE(backup.has_value()) << backup.error().message();
  ASSERT_TRUE(backup->has_value());
  EXPECT_EQ(read_file(**backup), original);
  EXPECT_EQ(read_file(path),
            "{\n  \"model\": \"x\",\n  \"env\": {\n    \"A\": \"1\",\n"
            "    \"ANTHROPIC_BASE_URL\": \"https://gateway.example/v1\"\n  }\n}\n");

  const fs::path fresh = dir / "new" / ".claude" / "settings.json";
  const auto none = configure(fresh, platform::system_file_system());
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(*none, std::nullopt) << "nothing to back up";
  EXPECT_EQ(list_tree(dir / "new"), (std::set<std::string>{".claude", ".claude/settings.json"}));
}

TEST(SaveSettingsObject, KeepsTheBackupWhenTheWriteFailsAndTheFileWhenTheBackupFails) {
  TempDir dir;
  const fs::path path = dir / "settings.json";
  const std::string original = "{\"a\":1}";

  put_file(path, original);
  FaultFileSystem write_fails;
  write_fails.fail(FileOp::write, path, "Input/output error");
  const auto after_backup = configure(path, write_fails);
  ASSERT_FALSE(after_backup.has_value());
  EXPECT_EQ(after_backup.error().message(), io_message(path, "Input/output error"));
  const auto entries = list_tree(dir.path());
  ASSERT_EQ(entries.size(), 2u);
  const fs::path backup = dir / *std::next(entries.begin());
  EXPECT_EQ(read_file(backup), original);
  fs::remove(backup);

  FaultFileSystem copy_fails;
  copy_fails.fail(FileOp::copy, path, "Permission denied", true);
  const auto no_backup = configure(path, copy_fails);
  ASSERT_FALSE(no_backup.has_value());
  EXPECT_EQ(no_backup.error().message(), io_message(path, "Permission denied"));
  EXPECT_EQ(copy_fails.changes(), std::vector<std::string>{"copy " + path.string()});
  EXPECT_EQ(read_file(path), original);
}

// What the caller changed before the save goes back when the save fails; on a full disk, where
// putting it back fails too, the backup just made gives its room back for a second try.
TEST(SaveSettingsObject, AFailedSaveRunsTheUndoAndMakesRoomForIt) {
  struct UndoCase {
    const char* name;
    std::optional<FileOp> failing;  // on the settings file
    int undo_failures;              // how many tries at undoing fail
    int undo_calls;
    bool backup_left;
  };
  const std::vector<UndoCase> cases = {
      {"saved", std::nullopt, 0, 0, true},
      {"backup fails", FileOp::copy, 0, 1, false},
      {"backup and undo fail", FileOp::copy, 1, 1, false},
      {"write fails", FileOp::write, 0, 1, true},
      {"write and the first undo fail", FileOp::write, 1, 2, false},
      {"write and every undo fail", FileOp::write, 2, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path path = dir / "settings.json";
    const std::string original = "{\"a\":1}";
    put_file(path, original);
    FaultFileSystem faulty;
    if (c.failing) faulty.fail(*c.failing, path, "No space left on device");
    int calls = 0;
    const auto undo = [&]() -> Status {
      if (++calls <= c.undo_failures) return fail(ErrorKind::io, "record");
      return {};
    };

    const auto saved =
        save_settings_object(path, Json{{"b", 2}}, faulty, platform::FileAccess::keep, undo);
    EXPECT_EQ(calls, c.undo_calls);
    EXPECT_EQ(list_tree(dir.path()).size(), c.backup_left ? 2u : 1u);
    if (!c.failing) {
      ASSERT_TRUE(saved.has_value()) << saved.error().message();
      EXPECT_EQ(read_file(path), "{\n  \"b\": 2\n}\n");
      continue;
    }
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().message(), io_message(path, "No space left on device"))
        << "the save's own failure is the one told";
    EXPECT_EQ(read_file(path), original);
  }
}

}  // namespace
}  // namespace qv
