// Files through the wide Win32 functions: non-ASCII paths, removal of files that are busy or
// protected, links removed without their targets, and the paths shown to the user.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/file_system.h"
#include "windows/windows_test_support.h"

namespace qv {
namespace {

using platform::EntryKind;
using windows_test::ScratchFolder;

platform::FileSystem& fs() {
  return platform::system_file_system();
}

TEST(WindowsFileSystemTest, WritesReadsCopiesAndRemovesUnderANonAsciiPath) {
  ScratchFolder scratch;
  const auto folder = scratch.path() / platform::path_from_utf8("configuração") / L"sub";
  ASSERT_TRUE(fs().create_directories(folder));
  const auto file = folder / L"settings.json";
  const std::string bytes = std::string("{\r\n\"a\": \"\xC3\xA9\"\n}\0tail", 19);
  ASSERT_TRUE(fs().write_file(file, bytes, platform::FileAccess::keep));
  EXPECT_EQ(fs().read_file(file).value(), std::optional<std::string>(bytes));
  ASSERT_TRUE(fs().copy_file(file, folder / L"copy.json", platform::FileAccess::keep));
  EXPECT_EQ(fs().read_file(folder / L"copy.json").value(), std::optional<std::string>(bytes));

  EXPECT_EQ(fs().entry_kind(file, true).value(), EntryKind::regular_file);
  EXPECT_EQ(fs().entry_kind(folder, false).value(), EntryKind::directory);
  EXPECT_EQ(fs().read_file(folder / L"absent.json").value(), std::nullopt);
  EXPECT_EQ(fs().entry_kind(folder / L"absent" / L"deeper", true).value(), EntryKind::missing);
  EXPECT_FALSE(fs().read_file(folder));  // a folder is not a file

  ASSERT_TRUE(fs().remove_tree(scratch.path() / platform::path_from_utf8("configuração")));
  EXPECT_EQ(fs().entry_kind(folder, false).value(), EntryKind::missing);
  // Removing what is not there is not a failure.
  EXPECT_TRUE(fs().remove_entry(file));
  EXPECT_TRUE(fs().remove_tree(folder));
}

TEST(WindowsFileSystemTest, AFileHeldOpenByAnotherHandleIsReportedAsBusy) {
  ScratchFolder scratch;
  const auto file = scratch.path() / L"held.exe";
  ASSERT_TRUE(fs().write_file(file, "MZ", platform::FileAccess::keep));
  // Opened without FILE_SHARE_DELETE, as a running program's image or an editor would hold it.
  HANDLE held = ::CreateFileW(file.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  auto removed = fs().remove_entry(file);
  ::CloseHandle(held);
  ASSERT_FALSE(removed);
  EXPECT_TRUE(removed.error().denied_or_busy) << removed.error().text;
  EXPECT_FALSE(removed.error().text.empty());
  EXPECT_TRUE(fs().remove_entry(file));
  EXPECT_EQ(fs().entry_kind(file, false).value(), EntryKind::missing);
}

TEST(WindowsFileSystemTest, RewritesAHiddenFileKeepingItHidden) {
  ScratchFolder scratch;
  const auto file = scratch.path() / L"settings.json";
  ASSERT_TRUE(fs().write_file(file, "a much longer first content", platform::FileAccess::keep));
  ASSERT_TRUE(::SetFileAttributesW(file.wstring().c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(fs().write_file(file, "short", platform::FileAccess::keep));
  EXPECT_EQ(fs().read_file(file).value(), std::optional<std::string>("short"));
  EXPECT_TRUE(::GetFileAttributesW(file.wstring().c_str()) & FILE_ATTRIBUTE_HIDDEN);
}

// Every name in the folder, so a test sees that no temporary file was left behind.
std::vector<std::wstring> names_in(const std::filesystem::path& folder) {
  std::vector<std::wstring> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // Wine's ReplaceFileW leaves a backup of its own (rfXXXX.tmp) when it fails; Windows does not.
    const std::wstring name = entry.path().filename().wstring();
    if (name.starts_with(L"rf") && name.ends_with(L".tmp")) continue;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WindowsFileSystemTest, AReplaceThatFailsLeavesTheOldFileWholeAndNoTemporaryFile) {
  ScratchFolder scratch;
  const auto file = scratch.path() / L"settings.json";
  const auto backup = scratch.path() / L"settings.json.bak-20260314-093005";
  ASSERT_TRUE(fs().write_file(file, "{\"old\": true}", platform::FileAccess::keep));
  ASSERT_TRUE(fs().write_file(backup, "earlier backup", platform::FileAccess::keep));
  const auto before = names_in(scratch.path());

  // Held open by another program that allows no deletion: the file cannot be replaced.
  HANDLE held =
      ::CreateFileW(file.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const auto written = fs().write_file(file, "{\"new\": true}", platform::FileAccess::user_only);
  ::CloseHandle(held);
  ASSERT_FALSE(written);
  EXPECT_FALSE(written.error().text.empty());
  EXPECT_EQ(fs().read_file(file).value(), std::optional<std::string>("{\"old\": true}"));

  // Read-only: refused, as writing it in place would be.
  ASSERT_TRUE(::SetFileAttributesW(file.wstring().c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(fs().write_file(file, "{\"new\": true}", platform::FileAccess::keep));
  ASSERT_TRUE(::SetFileAttributesW(file.wstring().c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(fs().read_file(file).value(), std::optional<std::string>("{\"old\": true}"));

  // A copy from a file that is not there leaves the earlier backup as it was.
  EXPECT_FALSE(fs().copy_file(scratch.path() / L"absent.json", backup, platform::FileAccess::keep));
  EXPECT_EQ(fs().read_file(backup).value(), std::optional<std::string>("earlier backup"));
  EXPECT_EQ(names_in(scratch.path()), before);

  // And a replace that can go ahead does, leaving only the file.
  ASSERT_TRUE(fs().copy_file(file, backup, platform::FileAccess::keep));
  EXPECT_EQ(fs().read_file(backup).value(), std::optional<std::string>("{\"old\": true}"));
  EXPECT_EQ(names_in(scratch.path()), before);
}

TEST(WindowsFileSystemTest, ACopyToANewFileTakesOnlyAFreeNameAndStaleTemporariesGo) {
  ScratchFolder scratch;
  const auto file = scratch.path() / L"settings.json";
  ASSERT_TRUE(fs().write_file(file, "{\"mine\": 1}", platform::FileAccess::keep));
  ASSERT_TRUE(fs().write_file(scratch.path() / L"taken", "earlier", platform::FileAccess::keep));
  const auto before = names_in(scratch.path());
  const auto refused =
      fs().copy_to_new_file(file, scratch.path() / L"taken", platform::FileAccess::keep);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().exists) << refused.error().text;
  EXPECT_EQ(fs().read_file(scratch.path() / L"taken").value(),
            std::optional<std::string>("earlier"));
  EXPECT_EQ(names_in(scratch.path()), before);
  ASSERT_TRUE(fs().copy_to_new_file(file, scratch.path() / L"free", platform::FileAccess::keep));
  EXPECT_EQ(fs().read_file(scratch.path() / L"free").value(),
            std::optional<std::string>("{\"mine\": 1}"));

  auto listed = fs().list_folder(scratch.path());
  ASSERT_TRUE(listed);
  std::vector<std::wstring> names;
  for (const auto& name : *listed) names.push_back(name.wstring());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, names_in(scratch.path()));

  // A temporary file a killed write left behind goes with the next write in its folder; a fresh
  // one (a write under way) stays.
  const auto stale = scratch.path() / L"settings.json.tmp-1234-5678-0";
  const auto fresh = scratch.path() / L"settings.json.tmp-1234-5679-1";
  ASSERT_TRUE(fs().write_file(stale, "old", platform::FileAccess::keep));
  ASSERT_TRUE(fs().write_file(fresh, "new", platform::FileAccess::keep));
  std::filesystem::last_write_time(
      stale, std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
  ASSERT_TRUE(fs().write_file(file, "{}", platform::FileAccess::keep));
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(fresh));

  // Under the lock every write in the folder is made under, a fresh one of ours goes too (a killed
  // write left it moments ago); names that only look alike stay.
  const auto look_alike = scratch.path() / L"settings.json.tmp-mine";
  ASSERT_TRUE(fs().write_file(look_alike, "user's", platform::FileAccess::keep));
  EXPECT_EQ(fs().remove_own_temporaries(scratch.path()), std::vector<std::filesystem::path>{fresh});
  EXPECT_FALSE(std::filesystem::exists(fresh));
  EXPECT_TRUE(std::filesystem::exists(look_alike));
}

TEST(WindowsFileSystemTest, TheLockFileIsHeldAgainstAnotherHandleUntilLetGo) {
  ScratchFolder scratch;
  const auto lock_path = scratch.path() / L"state.json.lock";
  constexpr std::chrono::milliseconds kShort{50};
  {
    auto first = fs().lock_file(lock_path, kShort);
    ASSERT_TRUE(first) << first.error().text;
    const auto second = fs().lock_file(lock_path, kShort);
    ASSERT_FALSE(second);
    EXPECT_TRUE(second.error().timed_out) << second.error().text;
    // The file the lock guards is still replaced while the lock is held.
    ASSERT_TRUE(fs().write_file(scratch.path() / L"state.json", "{}", platform::FileAccess::keep));
    ASSERT_TRUE(
        fs().write_file(scratch.path() / L"state.json", "{}\n", platform::FileAccess::keep));
  }
  EXPECT_TRUE(fs().lock_file(lock_path, kShort)) << "let go when the holder is destroyed";
}

TEST(WindowsFileSystemTest, DisplayPathsUseBackslashes) {
  EXPECT_EQ(platform::display_path(std::filesystem::path(L"C:/Users/Jo\u00e3o/.claude") /
                                   L"settings.json"),
            "C:\\Users\\João\\.claude\\settings.json");
  EXPECT_EQ(platform::path_from_utf8("C:\\Users\\João").wstring(), L"C:\\Users\\Jo\u00e3o");
}

}  // namespace
}  // namespace qv
