// Logged runs on the Windows code paths, with the temporary folder under a user folder whose
// name has accented letters and both apostrophes: the log is written, read back for a failure's
// detail and removed after a success; the time limit ends the child and its grandchild.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/quick_timing.h"
#include "support/recording_sink.h"
#include "system/processes/process_runner.h"
#include "windows/windows_test_support.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using windows_test::ScratchFolder;
using windows_test::test_child;
namespace fs = std::filesystem;

constexpr ProcessTiming kQuick = testing::kQuickTiming;

// The temporary folder (TMP, then TEMP) points into the scratch folder while a case runs.
class AccentedTemp {
 public:
  explicit AccentedTemp(const ScratchFolder& scratch)
      : folder_(scratch.path() / L"Usu\u00e1rio Jos\u00e9" / L"O'Brien\u2019s Temp") {
    fs::create_directories(folder_);
    for (std::size_t i = 0; i < kNames.size(); ++i) {
      wchar_t old[32768];
      old_[i] = std::wstring(old, ::GetEnvironmentVariableW(kNames[i], old, 32768));
      ::SetEnvironmentVariableW(kNames[i], folder_.c_str());
    }
  }
  ~AccentedTemp() {
    for (std::size_t i = 0; i < kNames.size(); ++i)
      ::SetEnvironmentVariableW(kNames[i], old_[i].empty() ? nullptr : old_[i].c_str());
  }
  AccentedTemp(const AccentedTemp&) = delete;
  AccentedTemp& operator=(const AccentedTemp&) = delete;

  std::vector<fs::path> files() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder_)) found.push_back(entry.path());
    return found;
  }

 private:
  static constexpr std::array<const wchar_t*, 2> kNames{L"TMP", L"TEMP"};
  fs::path folder_;
  std::array<std::wstring, 2> old_;
};

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

struct LoggedCase {
  std::string name;
  std::string program;
  std::vector<std::string> arguments;
  bool succeeds;
  std::string expected_lines;  // of a failure's detail, before " (LOG PATH)"
};

TEST(WindowsLoggedRun, TheLogInAnAccentedTempIsReadAndRemoved) {
  const std::vector<LoggedCase> cases{
      {"success removes the log", test_child(), {"both-streams"}, true, ""},
      {"a failure quotes the log's lines",
       "cmd",
       {"/C", "echo download interrupted& exit /b 3"},
       false,
       "download interrupted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch;
    AccentedTemp temp(scratch);
    testing::RecordingSink sink;
    auto done = run_logged({.label = "claude", .program = c.program, .arguments = c.arguments},
                           sink, kQuick);
    if (c.succeeds) {
      ASSERT_TRUE(done.has_value()) << done.error().message();
      // Deleted while the system may still be closing the ended child's handle to it, the log
      // stays listed until then; the bound (180 s) only stops a hang on a busy machine.
      auto left = temp.files();
      for (int i = 0; i < 3600 && !left.empty(); ++i) {
        std::this_thread::sleep_for(50ms);
        left = temp.files();
      }
      EXPECT_TRUE(left.empty()) << left[0].string();
      continue;
    }
    const auto files = temp.files();
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().kind(), ErrorKind::install_failed);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(done.error().detail(),
              c.expected_lines + " (" + platform::windows::from_wide(files[0].wstring()) + ")");
  }
}

TEST(WindowsLoggedRun, TheLimitEndsTheChildAndItsGrandchildAndKeepsTheLog) {
  ScratchFolder scratch;
  AccentedTemp temp(scratch);
  const fs::path pid_file = scratch.path() / L"grandchild.pid";
  testing::RecordingSink sink;
  // Long enough for the child to start its grandchild on a busy machine.
  auto done = run_logged({.label = "claude",
                          .program = test_child(),
                          .arguments = {"tree", platform::windows::from_wide(pid_file.wstring())},
                          .time_limit = 10s},
                         sink, kQuick);
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().kind(), ErrorKind::install_timeout);
  const std::string pid_text = read_text(pid_file);
  ASSERT_NE(pid_text.find('\n'), std::string::npos) << "the grandchild never ran";
  HANDLE grandchild = ::OpenProcess(SYNCHRONIZE, FALSE, std::stoul(pid_text));
  if (grandchild != nullptr) {
    // The bound only stops a hang on a busy machine.
    EXPECT_EQ(::WaitForSingleObject(grandchild, 180000), WAIT_OBJECT_0);
    ::CloseHandle(grandchild);
  }
  EXPECT_EQ(temp.files().size(), 1u);
}

}  // namespace
}  // namespace qv
