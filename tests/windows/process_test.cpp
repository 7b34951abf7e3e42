// Children through CreateProcessW: the command line read back word for word, the shared log
// handle, exit codes, and killing a whole tree.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "platform/console_text.h"
#include "platform/process.h"
#include "windows/windows_test_support.h"

namespace qv {
namespace {

using platform::ChildOutput;
using platform::ChildRequest;
using windows_test::ScratchFolder;
using windows_test::start_test_child;
using windows_test::test_child;

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

TEST(WindowsProcessTest, EveryArgumentArrivesExactlyAsGiven) {
  const std::vector<std::string> arguments = {
      "plain",
      "",                       // empty
      "two words",              // space
      "tab\there",              // tab
      "say \"hi\"",             // inner quotes
      "\"",                     // a lone quote
      "C:\\Program Files\\",    // trailing backslash inside quotes
      "C:\\dir\\",              // trailing backslash without spaces
      "back\\\\\"quote",        // backslashes before a quote
      "\\\\server\\share",      // leading backslashes
      "a\\b c\\\\",             // two trailing backslashes
      "ação \xF0\x9F\x94\x91",  // non-ASCII
      "-Command",
      "& { Write-Host 'x' }",
  };
  std::vector<std::string> words = {"print-args"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  auto child = start_test_child(
      ChildRequest{.program = test_child(), .arguments = words, .output = ChildOutput::capture});
  ASSERT_TRUE(child) << child.error().text;
  auto printed = (*child)->read_output();
  ASSERT_TRUE(printed);
  EXPECT_EQ((*child)->wait().value(), 0);
  EXPECT_EQ(nlohmann::json::parse(*printed).get<std::vector<std::string>>(), arguments);
}

TEST(WindowsProcessTest, BothStreamsShareTheLogAndExitCodesComeBack) {
  ScratchFolder scratch;
  const auto log = scratch.path() / L"run.log";
  auto child =
      start_test_child(ChildRequest{.program = test_child(),
                                    .arguments = {"both-streams"},
                                    .output = ChildOutput::log_file,
                                    .log_path = platform::windows::from_wide(log.wstring())});
  ASSERT_TRUE(child) << child.error().text;
  EXPECT_EQ((*child)->wait().value(), 0);
  EXPECT_EQ(read_text(log), "out\nerr\nout again\n");

  for (int code : {0, 1, 3, 255}) {
    auto exiting = start_test_child(
        ChildRequest{.program = test_child(), .arguments = {"exit", std::to_string(code)}});
    ASSERT_TRUE(exiting);
    EXPECT_EQ((*exiting)->wait().value(), code);
    EXPECT_EQ((*exiting)->poll().value(), std::optional<int>(code));
  }
}

TEST(WindowsProcessTest, AProgramThatDoesNotExistFailsToStart) {
  auto child = platform::start_child(ChildRequest{.program = "qv-no-such-program-anywhere"});
  ASSERT_FALSE(child);
  EXPECT_EQ(child.error().kind, platform::OsErrorKind::not_found);
  EXPECT_FALSE(child.error().text.empty());
}

TEST(WindowsProcessTest, KillingTheTreeEndsTheChildAndItsGrandchild) {
  ScratchFolder scratch;
  const auto pid_file = scratch.path() / L"grandchild.pid";
  auto child = start_test_child(
      ChildRequest{.program = test_child(),
                   .arguments = {"tree", platform::windows::from_wide(pid_file.wstring())}});
  ASSERT_TRUE(child) << child.error().text;
  // The grandchild's id is written once it runs; the wait follows that, and its bound (180 s)
  // only stops a hang on a busy machine. A whole line marks a finished write.
  std::string pid_text;
  for (int i = 0; i < 3600 && pid_text.find('\n') == std::string::npos; ++i) {
    ASSERT_EQ((*child)->poll().value(), std::nullopt)
        << "the child ended before its grandchild ran";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pid_text = read_text(pid_file);
  }
  ASSERT_NE(pid_text.find('\n'), std::string::npos) << "no grandchild id after 180 s";
  HANDLE grandchild = ::OpenProcess(SYNCHRONIZE, FALSE, std::stoul(pid_text));
  ASSERT_NE(grandchild, nullptr);
  EXPECT_EQ((*child)->poll().value(), std::nullopt);

  (*child)->kill_tree();
  EXPECT_NE((*child)->wait().value(), 0);
  EXPECT_EQ(::WaitForSingleObject(grandchild, 180000), WAIT_OBJECT_0);
  ::CloseHandle(grandchild);
  // Killing what has already ended changes nothing.
  (*child)->kill_tree();
}

// The id a child wrote to PID_FILE before it ended, as an open process handle (or null when
// that process has already gone).
HANDLE process_named_in(const std::filesystem::path& pid_file) {
  const std::string text = read_text(pid_file);
  if (text.find('\n') == std::string::npos) return nullptr;
  return ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, std::stoul(text));
}

// A child still running when the app ends (a task still running at closing) ends with it, and
// the child's own children with it: no installer runs on without its limit. What a child that
// has finished left running (the app an installer opened) is not ours and stays.
TEST(WindowsProcessTest, ARunningChildEndsWithTheAppWhatAFinishedOneStartedStays) {
  ScratchFolder scratch;
  {
    const auto pid_file = scratch.path() / L"left.pid";
    auto leaver = start_test_child(
        ChildRequest{.program = test_child(),
                     .arguments = {"leave", platform::windows::from_wide(pid_file.wstring())}});
    ASSERT_TRUE(leaver) << leaver.error().text;
    ASSERT_EQ((*leaver)->wait().value(), 0);
    HANDLE left = process_named_in(pid_file);
    if (left != nullptr) {
      EXPECT_EQ(::WaitForSingleObject(left, 180000), WAIT_OBJECT_0)
          << "the child of an app that ended runs on";
      ::TerminateProcess(left, 1);
      ::CloseHandle(left);
    }
  }
  {
    const auto pid_file = scratch.path() / L"opened.pid";
    auto installer = start_test_child(
        ChildRequest{.program = test_child(),
                     .arguments = {"spawn", platform::windows::from_wide(pid_file.wstring())}});
    ASSERT_TRUE(installer) << installer.error().text;
    ASSERT_EQ((*installer)->wait().value(), 0);
    installer->reset();
    HANDLE opened = process_named_in(pid_file);
    ASSERT_NE(opened, nullptr) << "what the finished child started was ended";
    // Nothing should happen: the bound is how long it is given to go wrong.
    EXPECT_EQ(::WaitForSingleObject(opened, 2000), static_cast<DWORD>(WAIT_TIMEOUT))
        << "what the finished child started was ended";
    ::TerminateProcess(opened, 1);
    ::WaitForSingleObject(opened, 30000);
    ::CloseHandle(opened);
  }
}

TEST(WindowsProcessTest, TemporaryFolderAndPathFolders) {
  const std::string temp = platform::temporary_folder();
  ASSERT_FALSE(temp.empty());
  EXPECT_NE(temp.back(), '\\');
  EXPECT_TRUE(std::filesystem::is_directory(platform::windows::to_wide(temp)));

  const std::wstring saved = [] {
    wchar_t buffer[32767];
    const DWORD n = ::GetEnvironmentVariableW(L"PATH", buffer, 32767);
    return std::wstring(buffer, n);
  }();
  ::SetEnvironmentVariableW(L"PATH", L"C:\\one;\"C:\\with;semicolon\";;C:\\two");
  EXPECT_EQ(platform::search_path_folders(),
            (std::vector<std::string>{"C:\\one", "C:\\with;semicolon", "C:\\two"}));
  ::SetEnvironmentVariableW(L"PATH", saved.c_str());
}

// Windows PowerShell and cmd write redirected output in the console's OEM code page (850 on a
// Portuguese Windows, 437 on an American one; these letters are the same bytes in both).
TEST(WindowsConsoleText, OemBytesAreReadThroughTheOemCodePage) {
  EXPECT_EQ(platform::console_text_to_utf8("m\xA2"
                                           "dulo em uso; c\xA2"
                                           "digo 5; voc\x88; a\x87\x84o"),
            "m\u00f3dulo em uso; c\u00f3digo 5; voc\u00ea; a\u00e7\u00e4o");
  EXPECT_EQ(platform::console_text_to_utf8("plain ASCII\r\n"), "plain ASCII\r\n");
  EXPECT_EQ(platform::console_text_to_utf8(""), "");
}

}  // namespace
}  // namespace qv
