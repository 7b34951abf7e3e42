#include "platform/windows/program_search.h"

#include <windows.h>

#include <array>
#include <string>

#include "platform/windows/wide_text.h"

namespace qv::platform::windows {
namespace {

std::filesystem::path system_folder() {
  wchar_t buffer[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(buffer, MAX_PATH);
  return std::wstring(buffer, length > 0 && length < MAX_PATH ? length : 0);
}

std::wstring lowered(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c);
  return text;
}

// The system's programs the app starts, where every Windows keeps them.
std::filesystem::path system_program(const std::wstring& name) {
  if (name == L"powershell.exe")
    return system_folder() / L"WindowsPowerShell" / L"v1.0" / L"powershell.exe";
  constexpr std::array kInSystemFolder{L"cmd.exe", L"taskkill.exe", L"where.exe"};
  for (const wchar_t* known : kInSystemFolder) {
    if (name == known) return system_folder() / name;
  }
  return {};
}

bool is_file(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

std::expected<std::filesystem::path, OsError> program_to_start(std::string_view program) {
  const std::filesystem::path given(to_wide(program));
  if (given.has_parent_path() || given.has_root_name()) return given;
  std::wstring name = given.wstring();
  if (!given.has_extension()) name += L".exe";
  if (auto system = system_program(lowered(name)); !system.empty()) return system;
  for (const std::string& folder : search_path_folders()) {
    const std::filesystem::path base(to_wide(folder));
    // A relative entry (".", or a name) would be the current folder again.
    if (!base.is_absolute()) continue;
    if (is_file(base / name)) return base / name;
  }
  return std::unexpected(OsError{OsErrorKind::not_found, error_text(ERROR_FILE_NOT_FOUND)});
}

}  // namespace qv::platform::windows
