#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

#include "fake_runtime.h"

namespace qv::fake_webview2 {

// Read from the process environment each time: the tests set it just before the window runs.
std::string setting(const wchar_t* name) {
  wchar_t value[1024];
  const DWORD size = GetEnvironmentVariableW(name, value, 1024);
  return size == 0 || size >= 1024 ? std::string() : utf8(value);
}

namespace {

std::mutex journal_mutex;
std::map<UINT_PTR, std::function<void()>> waiting_steps;

void CALLBACK run_step(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  auto step = waiting_steps.extract(id);
  if (!step.empty()) step.mapped()();
}

}  // namespace

void record(std::string_view kind, std::string_view detail) {
  const std::string path = setting(L"QV_FAKE_WEBVIEW2_JOURNAL");
  if (path.empty()) return;
  std::lock_guard lock(journal_mutex);
  if (FILE* journal = _wfopen(wide(path).c_str(), L"ab")) {
    std::fprintf(journal, "%.*s %.*s\n", static_cast<int>(kind.size()), kind.data(),
                 static_cast<int>(detail.size()), detail.data());
    std::fclose(journal);
  }
}

void later(std::function<void()> step, UINT delay_ms) {
  const UINT_PTR id = SetTimer(nullptr, 0, delay_ms, run_step);
  if (id != 0) waiting_steps.emplace(id, std::move(step));
}

std::string utf8(const wchar_t* text) {
  if (text == nullptr) return "(null)";
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring wide(std::string_view text) {
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

LPWSTR runtime_text(std::string_view text) {
  const std::wstring value = wide(text);
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((value.size() + 1) * sizeof(wchar_t)));
  if (copy != nullptr) std::copy(value.c_str(), value.c_str() + value.size() + 1, copy);
  return copy;
}

bool failing(std::string_view stage) {
  return setting(L"QV_FAKE_WEBVIEW2_FAIL") == stage;
}

}  // namespace qv::fake_webview2
