#pragma once
// Running the real window against the fake runtime (tests/windows/fake_webview2) in this process,
// and reading what the fake wrote to its journal.

#include <windows.h>

#include <expected>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/windows/wide_text.h"
#include "shell/windows/webview2_window.h"
#include "windows_test_support.h"

namespace qv::windows_test {

// The fake runtime as the build lays it out, in a version folder of its own.
inline std::filesystem::path fake_runtime() {
  return own_folder() / L"fake-webview2" / L"120.0.2210.91" / L"EBWebView" / L"x64" /
         L"EmbeddedBrowserWebView.dll";
}

// What the fake runtime wrote, one "<kind> <detail>" per line.
struct Journal {
  std::vector<std::pair<std::string, std::string>> entries;

  static Journal read(const std::filesystem::path& path) {
    Journal journal;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
      const auto space = line.find(' ');
      journal.entries.emplace_back(line.substr(0, space),
                                   space == std::string::npos ? "" : line.substr(space + 1));
    }
    return journal;
  }

  std::vector<std::string> of(std::string_view kind) const {
    std::vector<std::string> details;
    for (const auto& [k, detail] : entries) {
      if (k == kind) details.push_back(detail);
    }
    return details;
  }
  std::optional<std::string> first(std::string_view kind, std::string_view starting = "") const {
    for (const std::string& detail : of(kind)) {
      if (detail.starts_with(starting)) return detail;
    }
    return std::nullopt;
  }
};

struct WindowRun {
  std::expected<int, std::string> result;
  Journal journal;
  std::string user_data;
};

// Runs the window against a fake runtime; `failing` names a stage the fake fails.
inline WindowRun run_window(const shell::WebView2WindowOptions& given, const ScratchFolder& folder,
                            const wchar_t* failing = nullptr) {
  const auto journal_path = folder.path() / L"journal.txt";
  shell::WebView2WindowOptions options = given;
  options.user_data_folder = folder.path() / L"WebView2";
  ::SetEnvironmentVariableW(L"QV_FAKE_WEBVIEW2_JOURNAL", journal_path.c_str());
  ::SetEnvironmentVariableW(L"QV_FAKE_WEBVIEW2_FAIL", failing);
  WindowRun run{shell::run_webview2_window(options),
                {},
                platform::windows::from_wide(options.user_data_folder.wstring())};
  ::SetEnvironmentVariableW(L"QV_FAKE_WEBVIEW2_JOURNAL", nullptr);
  ::SetEnvironmentVariableW(L"QV_FAKE_WEBVIEW2_FAIL", nullptr);
  run.journal = Journal::read(journal_path);
  return run;
}

inline WindowRun run_window(const std::filesystem::path& client_dll, const ScratchFolder& folder,
                            const wchar_t* failing = nullptr) {
  return run_window(shell::WebView2WindowOptions{client_dll, false, {}}, folder, failing);
}

}  // namespace qv::windows_test
