// A child for the process tests, steered by its first argument:
//   print-args ARGS...    prints the arguments after the mode as a JSON array of UTF-8 texts,
//                         read back from the command line by the system's own parser
//   both-streams          writes "out" to standard output and "err" to standard error
//   sleep SECONDS         sleeps, then exits with code 0
//   tree PID_FILE         starts "sleep 60" as its own child, writes that child's id to
//                         PID_FILE, then sleeps 60 seconds
//   exit CODE             exits with CODE
//   leave PID_FILE        starts "sleep 60" through the platform's watched children, writes its
//                         id to PID_FILE and ends at once without waiting for it (as the app ends
//                         when a task still runs at closing)
//   spawn PID_FILE        starts "sleep 60" as its own child, writes that child's id to PID_FILE
//                         and exits with code 0 (an installer that opens the app it installed)
#include <windows.h>
// After windows.h, which declares the types it uses.
#include <shellapi.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/windows/wide_text.h"

namespace {

using qv::platform::windows::from_wide;
using qv::platform::windows::to_wide;

void write_all(HANDLE stream, const std::string& text) {
  DWORD written = 0;
  ::WriteFile(stream, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void write_pid(const std::string& pid_file, DWORD pid) {
  HANDLE file = ::CreateFileW(to_wide(pid_file).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  write_all(file, std::to_string(pid) + "\n");  // the line's end marks it whole
  ::CloseHandle(file);
}

int leave_child(const std::wstring& self, const std::string& pid_file) {
  qv::platform::ChildRequest request;
  request.program = from_wide(self);
  request.arguments = {"sleep", "60"};
  auto child = qv::platform::start_child(request);
  if (!child) return 2;
  write_pid(pid_file, static_cast<DWORD>((*child)->id()));
  ::ExitProcess(0);  // no destructors: the child object is never told
}

int start_tree(const std::wstring& self, const std::string& pid_file) {
  const std::string line = qv::platform::windows_command_line(from_wide(self), {"sleep", "60"});
  std::wstring command = to_wide(line);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &info)) {
    return 2;
  }
  HANDLE file = ::CreateFileW(to_wide(pid_file).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  write_all(file, std::to_string(info.dwProcessId) + "\n");  // the line's end marks it whole
  ::CloseHandle(file);
  ::Sleep(60000);
  return 0;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::wstring> args(words, words + count);
  ::LocalFree(words);
  if (args.size() < 2) return 64;
  const std::wstring& mode = args[1];
  if (mode == L"print-args") {
    nlohmann::json printed = nlohmann::json::array();
    for (std::size_t i = 2; i < args.size(); ++i) printed.push_back(from_wide(args[i]));
    write_all(::GetStdHandle(STD_OUTPUT_HANDLE), printed.dump());
    return 0;
  }
  if (mode == L"both-streams") {
    write_all(::GetStdHandle(STD_OUTPUT_HANDLE), "out\n");
    write_all(::GetStdHandle(STD_ERROR_HANDLE), "err\n");
    write_all(::GetStdHandle(STD_OUTPUT_HANDLE), "out again\n");
    return 0;
  }
  if (mode == L"sleep" && args.size() == 3) {
    ::Sleep(static_cast<DWORD>(std::stoul(args[2]) * 1000));
    return 0;
  }
  if (mode == L"tree" && args.size() == 3) {
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    return start_tree(self, from_wide(args[2]));
  }
  if (mode == L"exit" && args.size() == 3) return std::stoi(args[2]);
  if ((mode == L"leave" || mode == L"spawn") && args.size() == 3) {
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (mode == L"leave") return leave_child(self, from_wide(args[2]));
    const std::string line = qv::platform::windows_command_line(from_wide(self), {"sleep", "60"});
    std::wstring command = to_wide(line);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                          nullptr, nullptr, &startup, &info)) {
      return 2;
    }
    write_pid(from_wide(args[2]), info.dwProcessId);
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    return 0;
  }
  return 64;
}
