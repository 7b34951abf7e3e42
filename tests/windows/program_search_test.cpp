// Which program a bare name starts: programs planted beside the executable or in the current
// folder (a user's Downloads) never run; the system's programs come from the system folder and
// every other name from the absolute folders of PATH.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/process.h"
#include "platform/windows/wide_text.h"
#include "windows_test_support.h"

namespace qv {
namespace {

using platform::ChildOutput;
using platform::ChildRequest;
using windows_test::ScratchFolder;

// The test child under another name, removed again at the end.
class Planted {
 public:
  explicit Planted(std::filesystem::path path) : path_(std::move(path)) {
    std::filesystem::create_directories(path_.parent_path());
    std::filesystem::copy_file(windows_test::test_child(), path_,
                               std::filesystem::copy_options::overwrite_existing);
  }
  ~Planted() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  Planted(const Planted&) = delete;
  Planted& operator=(const Planted&) = delete;

 private:
  std::filesystem::path path_;
};

// Sets a variable of this process for the scope.
class Scoped {
 public:
  Scoped(const wchar_t* name, const std::wstring& value) : name_(name) {
    wchar_t buffer[32768];
    const DWORD size = ::GetEnvironmentVariableW(name, buffer, 32768);
    if (size > 0 && size < 32768) saved_ = std::wstring(buffer, size);
    ::SetEnvironmentVariableW(name, value.c_str());
  }
  ~Scoped() { ::SetEnvironmentVariableW(name_, saved_ ? saved_->c_str() : nullptr); }
  Scoped(const Scoped&) = delete;
  Scoped& operator=(const Scoped&) = delete;

 private:
  const wchar_t* name_;
  std::optional<std::wstring> saved_;
};

struct Outcome {
  bool started = false;
  platform::OsErrorKind error = platform::OsErrorKind::other;
  std::string output;
};

Outcome start(const std::string& program) {
  auto child = windows_test::start_test_child(ChildRequest{
      .program = program, .arguments = {"print-args", "planted"}, .output = ChildOutput::capture});
  if (!child) return {false, child.error().kind, child.error().text};
  Outcome outcome{true};
  auto output = (*child)->read_output();
  if (output) outcome.output = *output;
  (void)(*child)->wait();
  return outcome;
}

TEST(ProgramSearch, ProgramsPlantedBesideTheExecutableOrInTheCurrentFolderNeverRun) {
  ScratchFolder scratch;
  const auto current = scratch.path() / L"Downloads";
  std::filesystem::create_directories(current);
  wchar_t saved_current[MAX_PATH];
  ::GetCurrentDirectoryW(MAX_PATH, saved_current);
  ::SetCurrentDirectoryW(current.c_str());
  struct Restore {
    const wchar_t* folder;
    ~Restore() { ::SetCurrentDirectoryW(folder); }
  } restore{saved_current};

  Planted beside_powershell(windows_test::own_folder() / L"powershell.exe");
  Planted current_powershell(current / L"powershell.exe");
  Planted beside_tool(windows_test::own_folder() / L"qv-planted-tool.exe");
  Planted current_tool(current / L"qv-planted-tool.exe");

  // The system's PowerShell (Wine's own), not the planted copy, which would print ["planted"].
  const Outcome powershell = start("powershell.exe");
  EXPECT_EQ(powershell.output.find("planted"), std::string::npos) << powershell.output;

  // Any other name: beside the executable or in the current folder does not count, and neither
  // does a relative PATH entry (which would be the current folder again).
  {
    Scoped path(L"PATH", L".;Downloads");
    const Outcome tool = start("qv-planted-tool");
    EXPECT_FALSE(tool.started) << tool.output;
    EXPECT_EQ(tool.error, platform::OsErrorKind::not_found);
  }

  // Found in an absolute PATH folder, it runs: that is where a user's tools are.
  const auto tools = scratch.path() / L"Tools Folder";
  Planted on_path(tools / L"qv-planted-tool.exe");
  Scoped path(L"PATH", tools.wstring());
  const Outcome tool = start("qv-planted-tool");
  ASSERT_TRUE(tool.started) << tool.output;
  EXPECT_EQ(tool.output, R"(["planted"])");
}

}  // namespace
}  // namespace qv
