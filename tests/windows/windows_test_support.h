#pragma once
// What the Windows suites share: a scratch folder of their own and the helper child's path.

#include <windows.h>

#include <cstdio>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/process.h"
#include "platform/windows/wide_text.h"

namespace qv::windows_test {

// The folder this test executable lies in.
inline std::filesystem::path own_folder() {
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  return std::filesystem::path(self).parent_path();
}

inline std::string test_child() {
  return platform::windows::from_wide((own_folder() / L"qv-test-child.exe").wstring());
}

inline bool running_under_wine() {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Starts a child the test expects to start. Under Wine, CreateProcessW answers
// ERROR_INTERNAL_ERROR when the new process's Unix side ends before it reports to the Wine server
// (its loader failing, seen once on a busy machine). A request of ours that is wrong is refused
// before any process exists, with a code of its own; so only that answer, and only under Wine, is
// tried again, twice at most, and said on stderr. Every other failure is the test's result.
inline std::expected<std::unique_ptr<platform::Child>, platform::OsError> start_test_child(
    const platform::ChildRequest& request) {
  auto child = platform::start_child(request);
  const std::string lost_start = platform::windows::error_text(ERROR_INTERNAL_ERROR);
  for (int retry = 0;
       retry < 2 && !child && child.error().text == lost_start && running_under_wine(); ++retry) {
    std::fprintf(stderr, "note: Wine lost the start of %s (%s); starting it again\n",
                 request.program.c_str(), lost_start.c_str());
    child = platform::start_child(request);
  }
  return child;
}

// A fresh folder under the user's temporary folder, removed with everything in it at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    const auto base =
        std::filesystem::path(platform::windows::to_wide(platform::temporary_folder()));
    path_ = base / (L"qv-windows-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                    std::to_wstring(++counter()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  static int& counter() {
    static int value = 0;
    return value;
  }
  std::filesystem::path path_;
};

}  // namespace qv::windows_test
