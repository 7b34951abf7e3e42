#pragma once
// What the Windows suites share: a scratch folder of their own and the helper child's path.

#include <windows.h>

#include <filesystem>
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
