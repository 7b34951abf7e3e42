// The Windows half of the simulated toolbox: one program copied under each name the product
// starts (powershell.exe, winget.exe, npm.exe, wt.exe, the tools it installs). It records what
// Windows gave it (the raw command line, the arguments the system's parser reads from it, the
// working folder, the user folders, whether it has a console window and the saved Path values a
// terminal reloads) and hands the call to
// the bash toolbox through the forwarder the test runs on 127.0.0.1 (QV_TOOLBOX_FORWARD, a port):
// it prints what the bash program prints and exits with its code. When the product ends it, the
// connection drops and the forwarder ends the bash side.
//
// Two other modes, chosen by the name the copy runs under:
//   qv-profile-run.exe PROGRAM ARGS...  sets every NAME given as QV_PROFILE_NAME=VALUE (Wine sets
//       USERPROFILE, LOCALAPPDATA and TEMP itself for a program started from Linux; a Windows
//       parent's are inherited), runs the rest of its command line as it is, and exits with its
//       code
//   qv-await-setting-change.exe FILE  opens a hidden top-level window, writes "listening" in
//       FILE, then appends the area of every WM_SETTINGCHANGE broadcast it gets, one a line, and
//       ends after "Environment" (or after two minutes, which only stops a hang)
//   qv-hold-lock.exe FILE  locks FILE whole (LockFileEx, exclusive), as another copy of the app
//       holding it would, prints "locked" and keeps it until its standard input ends
//   any name, when the forwarder answers with a "sleep" frame: starts a copy of itself as
//       qv-toolbox-sleep (a grandchild in the product's process tree), writes its id where the
//       frame says, and goes on forwarding
//
// Frames from the forwarder: one byte of kind, four bytes of length (little-endian), the bytes.
//   'o' standard output, 'e' standard error, 'g' a file for a grandchild's id, 'x' the exit code
//   (four bytes, little-endian).
#include <windows.h>
#include <winsock2.h>
// After windows.h, which declares the types they use.
#include <shellapi.h>
#include <ws2tcpip.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/windows/wide_text.h"

namespace {

using qv::platform::windows::from_wide;
using qv::platform::windows::to_wide;

constexpr int kProtocolFailure = 97;

void write_all(HANDLE stream, std::string_view text) {
  while (!text.empty()) {
    DWORD written = 0;
    if (!::WriteFile(stream, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written == 0)
      return;
    text.remove_prefix(written);
  }
}

void complain(std::string_view text) {
  write_all(::GetStdHandle(STD_ERROR_HANDLE), "qv-toolbox-shim: " + std::string(text) + "\n");
}

std::wstring variable(const wchar_t* name) {
  const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  value.resize(::GetEnvironmentVariableW(name, value.data(), size));
  return value;
}

std::wstring module_path() {
  std::wstring path(32768, L'\0');
  path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path;
}

std::wstring lowered_base_name(const std::wstring& path) {
  std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
  for (wchar_t& c : name) c = static_cast<wchar_t>(c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c);
  return name;
}

// The command line after the program's own name, exactly as it was written.
std::wstring rest_of_command_line() {
  std::wstring_view line = ::GetCommandLineW();
  std::size_t at = 0;
  if (!line.empty() && line[0] == L'"') {
    const std::size_t closing = line.find(L'"', 1);
    at = closing == std::wstring_view::npos ? line.size() : closing + 1;
  } else {
    while (at < line.size() && line[at] != L' ' && line[at] != L'\t') ++at;
  }
  while (at < line.size() && (line[at] == L' ' || line[at] == L'\t')) ++at;
  return std::wstring(line.substr(at));
}

int run_child(std::wstring command_line, bool wait) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &info)) {
    complain("cannot start " + from_wide(command_line) + ": " +
             qv::platform::windows::error_text(::GetLastError()));
    return kProtocolFailure;
  }
  ::CloseHandle(info.hThread);
  DWORD code = 0;
  if (wait) {
    ::WaitForSingleObject(info.hProcess, INFINITE);
    ::GetExitCodeProcess(info.hProcess, &code);
  } else {
    code = info.dwProcessId;
  }
  ::CloseHandle(info.hProcess);
  return static_cast<int>(code);
}

int profile_run() {
  constexpr std::wstring_view kPrefix = L"QV_PROFILE_";
  std::vector<std::pair<std::wstring, std::wstring>> settings;
  wchar_t* block = ::GetEnvironmentStringsW();
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    const std::wstring_view text(entry);
    const std::size_t equals = text.find(L'=', 1);
    if (!text.starts_with(kPrefix) || equals == std::wstring_view::npos) continue;
    settings.emplace_back(std::wstring(text.substr(kPrefix.size(), equals - kPrefix.size())),
                          std::wstring(text.substr(equals + 1)));
    settings.emplace_back(std::wstring(text.substr(0, equals)), std::wstring());
  }
  ::FreeEnvironmentStringsW(block);
  for (const auto& [name, value] : settings)
    ::SetEnvironmentVariableW(name.c_str(), value.empty() ? nullptr : value.c_str());
  return run_child(rest_of_command_line(), true);
}

// A saved Path as a new PowerShell reads it ([Environment]::GetEnvironmentVariable): its
// %VARIABLES% expanded; null when there is none.
nlohmann::json saved_path(qv::platform::RegistryHive hive, std::string_view key) {
  auto value = qv::platform::system_registry().read(hive, key, "Path");
  if (!value || !value->has_value()) return nullptr;
  const std::wstring text = to_wide((*value)->text);
  if ((*value)->type != qv::platform::RegistryType::expandable_text) return from_wide(text);
  std::wstring expanded(32768, L'\0');
  expanded.resize(::ExpandEnvironmentStringsW(text.c_str(), expanded.data(),
                                              static_cast<DWORD>(expanded.size())));
  while (!expanded.empty() && expanded.back() == L'\0') expanded.pop_back();
  return from_wide(expanded);
}

nlohmann::json describe_call(const std::wstring& self) {
  nlohmann::json argv = nlohmann::json::array();
  int count = 0;
  if (wchar_t** parsed = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) argv.push_back(from_wide(parsed[i]));
    ::LocalFree(parsed);
  }
  std::wstring cwd(32768, L'\0');
  cwd.resize(::GetCurrentDirectoryW(static_cast<DWORD>(cwd.size()), cwd.data()));
  const std::wstring as = variable(L"QV_TOOLBOX_AS");
  nlohmann::json env = nlohmann::json::object();
  for (const wchar_t* name : {L"USERPROFILE", L"LOCALAPPDATA", L"APPDATA", L"TEMP", L"PATH",
                              L"QV_TOOLBOX_STATE", L"QV_TOOLBOX_NPM_BIN"})
    env[from_wide(name)] = from_wide(variable(name));
  return {{"program", from_wide(lowered_base_name(as.empty() ? self : as))},
          {"path", from_wide(as.empty() ? self : as)},
          {"command_line", from_wide(::GetCommandLineW())},
          {"argv", std::move(argv)},
          {"cwd", from_wide(cwd)},
          {"env", std::move(env)},
          {"console_window", ::GetConsoleWindow() != nullptr},
          // What a terminal's Path is built from.
          {"saved_path",
           {{"user", saved_path(qv::platform::RegistryHive::current_user, "Environment")},
            {"machine",
             saved_path(qv::platform::RegistryHive::local_machine,
                        "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment")}}}};
}

bool receive(SOCKET connection, char* into, std::size_t size) {
  while (size > 0) {
    const int got = ::recv(connection, into, static_cast<int>(size), 0);
    if (got <= 0) return false;
    into += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

std::uint32_t little_endian(const unsigned char* bytes) {
  return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
         (static_cast<std::uint32_t>(bytes[3]) << 24);
}

void record_grandchild(const std::wstring& self, const std::string& pid_file) {
  // The copy under the sleeping name lies beside this one; made once per folder.
  const std::wstring sleeper =
      self.substr(0, self.find_last_of(L"\\/") + 1) + L"qv-toolbox-sleep.exe";
  ::CopyFileW(self.c_str(), sleeper.c_str(), TRUE);
  const int pid = run_child(L"\"" + sleeper + L"\" 120", false);
  const std::string line = std::to_string(pid) + "\n";  // the line's end marks it whole
  HANDLE file = ::CreateFileW(to_wide(pid_file).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  write_all(file, line);
  ::CloseHandle(file);
}

std::wstring unquoted(std::wstring text) {
  if (text.size() >= 2 && text.front() == L'"') return text.substr(1, text.size() - 2);
  return text;
}

std::wstring g_setting_file;

void append_line(const std::wstring& file, const std::string& line) {
  HANDLE handle = ::CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  write_all(handle, line + "\n");
  ::CloseHandle(handle);
}

LRESULT CALLBACK setting_window(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_SETTINGCHANGE) {
    const auto* area = reinterpret_cast<const wchar_t*>(lparam);
    const std::wstring text = area != nullptr ? area : L"";
    append_line(g_setting_file, from_wide(text));
    if (text == L"Environment") ::PostQuitMessage(0);
    return 0;
  }
  if (message == WM_TIMER) {
    ::PostQuitMessage(1);
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

int await_setting_change() {
  g_setting_file = unquoted(rest_of_command_line());
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = setting_window;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"QvAwaitSettingChange";
  ::RegisterClassW(&window_class);
  // A top-level window (never shown): broadcasts reach top-level windows only.
  HWND window = ::CreateWindowExW(0, window_class.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 0, 0,
                                  nullptr, nullptr, window_class.hInstance, nullptr);
  if (window == nullptr) return kProtocolFailure;
  ::SetTimer(window, 1, 120000, nullptr);
  append_line(g_setting_file, "listening");
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
  ::DestroyWindow(window);
  return static_cast<int>(message.wParam);
}

int hold_lock() {
  HANDLE file =
      ::CreateFileW(unquoted(rest_of_command_line()).c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
  OVERLAPPED whole{};
  if (file == INVALID_HANDLE_VALUE ||
      !::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
    complain("cannot lock: " + qv::platform::windows::error_text(::GetLastError()));
    return kProtocolFailure;
  }
  write_all(::GetStdHandle(STD_OUTPUT_HANDLE), "locked\n");
  char buffer[256];
  DWORD got = 0;
  while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) &&
         got > 0) {
  }
  ::CloseHandle(file);
  return 0;
}

int forward(const std::wstring& self) {
  const std::wstring port = variable(L"QV_TOOLBOX_FORWARD");
  if (port.empty()) {
    complain("QV_TOOLBOX_FORWARD is not set");
    return kProtocolFailure;
  }
  WSADATA wsa;
  if (::WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return kProtocolFailure;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo("127.0.0.1", from_wide(port).c_str(), &hints, &found) != 0) {
    complain("bad forwarder port");
    return kProtocolFailure;
  }
  SOCKET connection = ::socket(found->ai_family, found->ai_socktype, found->ai_protocol);
  const bool connected =
      connection != INVALID_SOCKET &&
      ::connect(connection, found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0;
  ::freeaddrinfo(found);
  if (!connected) {
    complain("cannot reach the forwarder");
    return kProtocolFailure;
  }
  const std::string request = describe_call(self).dump() + "\n";
  if (::send(connection, request.data(), static_cast<int>(request.size()), 0) !=
      static_cast<int>(request.size())) {
    complain("cannot send the call");
    return kProtocolFailure;
  }
  for (;;) {
    unsigned char header[5];
    if (!receive(connection, reinterpret_cast<char*>(header), sizeof header)) break;
    std::string payload(little_endian(header + 1), '\0');
    if (!receive(connection, payload.data(), payload.size())) break;
    switch (header[0]) {
      case 'o':
        write_all(::GetStdHandle(STD_OUTPUT_HANDLE), payload);
        break;
      case 'e':
        write_all(::GetStdHandle(STD_ERROR_HANDLE), payload);
        break;
      case 'g':
        record_grandchild(self, payload);
        break;
      case 'x':
        if (payload.size() == 4) {
          ::closesocket(connection);
          return static_cast<int>(
              little_endian(reinterpret_cast<const unsigned char*>(payload.data())));
        }
        break;
      default:
        break;
    }
  }
  complain("the forwarder ended the call without an exit code");
  ::closesocket(connection);
  return kProtocolFailure;
}

}  // namespace

int main() {
  const std::wstring self = module_path();
  const std::wstring name = lowered_base_name(self);
  if (name == L"qv-profile-run.exe") return profile_run();
  if (name == L"qv-await-setting-change.exe") return await_setting_change();
  if (name == L"qv-hold-lock.exe") return hold_lock();
  if (name == L"qv-toolbox-sleep.exe") {
    ::Sleep(static_cast<DWORD>(_wtoi(rest_of_command_line().c_str())) * 1000);
    return 0;
  }
  return forward(self);
}
