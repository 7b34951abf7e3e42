// A logged run's exit code as Windows gives it: all 32 bits, so winget's result codes and
// HResults reach the removal's classification whole.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>

#include "support/recording_sink.h"
#include "system/processes/package_channels.h"
#include "windows/windows_test_support.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using windows_test::ScratchFolder;
using windows_test::test_child;

// The logs of the runs go to a scratch folder of the test's own, removed with it.
class TemporaryFolderInside {
 public:
  explicit TemporaryFolderInside(const std::filesystem::path& folder) {
    wchar_t old[MAX_PATH];
    const DWORD length = ::GetEnvironmentVariableW(L"TMP", old, MAX_PATH);
    if (length > 0 && length < MAX_PATH) old_ = old;
    ::SetEnvironmentVariableW(L"TMP", folder.c_str());
  }
  ~TemporaryFolderInside() { ::SetEnvironmentVariableW(L"TMP", old_ ? old_->c_str() : nullptr); }
  TemporaryFolderInside(const TemporaryFolderInside&) = delete;
  TemporaryFolderInside& operator=(const TemporaryFolderInside&) = delete;

 private:
  std::optional<std::wstring> old_;
};

TEST(WindowsLoggedRun, TheWholeExitCodeTravelsWithTheFailureAndDecidesTheRemoval) {
  struct Case {
    std::uint32_t code;
    ErrorKind kind;
  };
  const std::vector<Case> cases{
      {0x8A150101, ErrorKind::in_use},  // winget: the app is running
      {0x80073D02, ErrorKind::in_use},  // the AppX package in use
      {0x80070005, ErrorKind::needs_admin},
      {0x800702E4, ErrorKind::needs_admin},
      {3, ErrorKind::failed},
  };
  ScratchFolder scratch;
  TemporaryFolderInside temporary(scratch.path());
  const ProcessTiming timing{.install_limit = 120s, .poll_interval = 20ms};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.code);
    // The child returns the code from its main as a signed int, as a C program does.
    const ProcessCommand process{.label = "claude-app-uninstall",
                                 .program = test_child(),
                                 .arguments = {"exit", std::to_string(static_cast<int>(c.code))},
                                 .time_limit = timing.install_limit,
                                 .target = TargetId::claude_app};
    qv::testing::RecordingSink sink;
    auto run = run_logged_with_exit_code(process, sink, timing);
    ASSERT_FALSE(run.has_value());
    EXPECT_EQ(run.error().error.kind(), ErrorKind::install_failed);
    EXPECT_EQ(run.error().exit_code, std::optional<std::uint32_t>(c.code));

    auto removed = run_uninstall(process, sink, timing, ExitCodeMeaning::result_code);
    ASSERT_FALSE(removed.has_value());
    EXPECT_EQ(removed.error().kind(), c.kind);
  }
}

}  // namespace
}  // namespace qv
