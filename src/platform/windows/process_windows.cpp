// Children through CreateProcessW: the command line quoted by the standard rules, no console
// window unless one is asked for, and only the handles meant for the child inherited (a pipe
// end leaked into another child would keep that pipe open past its writer's end).

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <vector>

#include "platform/created_file.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "platform/windows/program_search.h"
#include "platform/windows/wide_text.h"

namespace qv::platform {
namespace {

using windows::Handle;

OsError os_error(DWORD code) {
  OsErrorKind kind = OsErrorKind::other;
  switch (code) {
    case ERROR_ACCESS_DENIED:
      kind = OsErrorKind::access_denied;
      break;
    case ERROR_SHARING_VIOLATION:
      kind = OsErrorKind::in_use;
      break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      kind = OsErrorKind::not_found;
      break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      kind = OsErrorKind::exists;
      break;
    default:
      break;
  }
  return OsError{kind, windows::error_text(code)};
}

constexpr DWORD kNoWindow = CREATE_NO_WINDOW;      // 0x08000000
constexpr DWORD kNewConsole = CREATE_NEW_CONSOLE;  // 0x10

SECURITY_ATTRIBUTES inheritable() {
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof attributes;
  attributes.bInheritHandle = TRUE;
  return attributes;
}

std::expected<Handle, OsError> open_null(DWORD access) {
  SECURITY_ATTRIBUTES attributes = inheritable();
  Handle device(::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                              OPEN_EXISTING, 0, nullptr));
  if (!device.valid()) return std::unexpected(os_error(::GetLastError()));
  return device;
}

// An inheritable copy of one of our own standard handles (the null device when we have none).
std::expected<Handle, OsError> own_stream(DWORD which, DWORD access) {
  HANDLE own = ::GetStdHandle(which);
  if (own == nullptr || own == INVALID_HANDLE_VALUE) return open_null(access);
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), own, ::GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
    return open_null(access);
  }
  return Handle(copy);
}

struct Started {
  Handle process;
  DWORD id = 0;
  Handle output;  // read end of the captured standard output
  Handle job;     // every process the child starts, when the child could be put in one
};

// The attribute list that limits inheritance to the given handles.
class InheritList {
 public:
  explicit InheritList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    ok_ = ::InitializeProcThreadAttributeList(list_, 1, 0, &size) &&
          ::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                      handles_.size() * sizeof(HANDLE), nullptr, nullptr);
  }
  ~InheritList() {
    if (list_ != nullptr) ::DeleteProcThreadAttributeList(list_);
  }
  InheritList(const InheritList&) = delete;
  InheritList& operator=(const InheritList&) = delete;
  bool ok() const { return ok_; }
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
  bool ok_ = false;
};

void set_kill_on_close(HANDLE job, bool kill) {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = kill ? JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE : 0;
  ::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
}

// A watched child starts in a job object of its own (suspended until it is in), so descendants
// whose parent has already exited can still be found when the tree is killed; taskkill only
// follows living parent links. Detached children are left out of any job.
std::expected<Started, OsError> spawn(const ChildRequest& request, bool in_job) {
  // Declared before the log's handle, it removes the file after the handle is closed.
  CreatedFile created_log;
  Handle input;
  Handle output;
  Handle error;
  Handle read_end;
  const bool redirect = !request.own_console;
  if (redirect) {
    auto in = request.input == ChildInput::empty ? open_null(GENERIC_READ)
                                                 : own_stream(STD_INPUT_HANDLE, GENERIC_READ);
    if (!in) return std::unexpected(in.error());
    input = std::move(*in);
    switch (request.output) {
      case ChildOutput::discard: {
        auto null = open_null(GENERIC_WRITE);
        if (!null) return std::unexpected(null.error());
        output = std::move(*null);
        break;
      }
      case ChildOutput::log_file: {
        SECURITY_ATTRIBUTES attributes = inheritable();
        // Both streams write through this one handle: one file position, so their lines
        // interleave instead of overwriting each other.
        const std::wstring log_path = windows::to_wide(request.log_path);
        output = Handle(::CreateFileW(log_path.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      &attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!output.valid()) return std::unexpected(os_error(::GetLastError()));
        created_log.created(std::filesystem::path(log_path));
        break;
      }
      case ChildOutput::capture: {
        SECURITY_ATTRIBUTES attributes = inheritable();
        HANDLE reader = nullptr;
        HANDLE writer = nullptr;
        if (!::CreatePipe(&reader, &writer, &attributes, 0)) {
          return std::unexpected(os_error(::GetLastError()));
        }
        read_end = Handle(reader);
        output = Handle(writer);
        ::SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0);
        auto null = open_null(GENERIC_WRITE);
        if (!null) return std::unexpected(null.error());
        error = std::move(*null);
        break;
      }
      case ChildOutput::inherit: {
        auto out = own_stream(STD_OUTPUT_HANDLE, GENERIC_WRITE);
        if (!out) return std::unexpected(out.error());
        output = std::move(*out);
        auto err = own_stream(STD_ERROR_HANDLE, GENERIC_WRITE);
        if (!err) return std::unexpected(err.error());
        error = std::move(*err);
        break;
      }
    }
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  std::vector<HANDLE> inherited;
  if (redirect) {
    HANDLE err = error.valid() ? error.get() : output.get();
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = output.get();
    startup.StartupInfo.hStdError = err;
    inherited = {input.get(), output.get()};
    if (err != output.get()) inherited.push_back(err);
  }
  InheritList list(inherited);
  DWORD flags = request.own_console ? kNewConsole : kNoWindow;
  if (redirect) {
    if (!list.ok()) return std::unexpected(os_error(::GetLastError()));
    startup.lpAttributeList = list.get();
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }

  auto program = windows::program_to_start(request.program);
  if (!program) return std::unexpected(program.error());
  const std::wstring program_path = program->wstring();
  std::wstring command_line =
      windows::to_wide(windows_command_line(windows::from_wide(program_path), request.arguments));
  const std::wstring folder = windows::to_wide(request.working_folder);
  Handle job(in_job ? ::CreateJobObjectW(nullptr, nullptr) : nullptr);
  if (job.valid()) {
    flags |= CREATE_SUSPENDED;
    // While the child runs, its tree ends with this process: an app closed during an install
    // leaves no installer running on without its time limit, to meet a second one started by the
    // next try. Lifted once the child has ended (see WindowsChild::collect), so what a finished
    // child started (an app its installer opened) is not ended with us.
    set_kill_on_close(job.get(), true);
  }
  PROCESS_INFORMATION info{};
  // The file is named, so CreateProcessW does no search of its own; a batch file still needs its
  // interpreter found by the system.
  const bool batch = program->extension() == L".cmd" || program->extension() == L".bat" ||
                     program->extension() == L".CMD" || program->extension() == L".BAT";
  if (!::CreateProcessW(batch ? nullptr : program_path.c_str(), command_line.data(), nullptr,
                        nullptr, redirect ? TRUE : FALSE, flags, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo, &info)) {
    return std::unexpected(os_error(::GetLastError()));
  }
  if (job.valid()) {
    // A child that cannot join (our own job forbids nesting) still runs; taskkill covers it.
    if (!::AssignProcessToJobObject(job.get(), info.hProcess)) job.reset();
    ::ResumeThread(info.hThread);
  }
  ::CloseHandle(info.hThread);
  created_log.keep();
  return Started{Handle(info.hProcess), info.dwProcessId, std::move(read_end), std::move(job)};
}

class WindowsChild final : public Child {
 public:
  explicit WindowsChild(Started started)
      : process_(std::move(started.process)),
        id_(started.id),
        output_(std::move(started.output)),
        job_(std::move(started.job)) {}
  ~WindowsChild() override {
    // A child nobody waited for must not run on unwatched.
    if (exit_code_.load() < 0) {
      kill_tree();
      (void)wait();
    }
  }

  std::uint64_t id() const override { return id_; }

  std::expected<std::optional<int>, OsError> poll() override { return collect(0); }

  std::expected<int, OsError> wait() override {
    auto code = collect(INFINITE);
    if (!code) return std::unexpected(code.error());
    return code->value_or(1);
  }

  void kill_tree() override {
    if (exit_code_.load() >= 0) return;
    // taskkill ends the whole tree; its outcome does not matter because the child itself is
    // then terminated directly.
    ChildRequest taskkill;
    taskkill.program = "taskkill";
    taskkill.arguments = {"/T", "/F", "/PID", std::to_string(id_)};
    if (auto killer = spawn(taskkill, false)) {
      ::WaitForSingleObject(killer->process.get(), 30000);
    }
    if (job_.valid()) ::TerminateJobObject(job_.get(), 1);
    // Access is denied when the child has already gone; nothing to do then.
    ::TerminateProcess(process_.get(), 1);
  }

  std::expected<std::string, OsError> read_output() override {
    std::string bytes;
    if (!output_.valid()) return bytes;
    char buffer[8192];
    for (;;) {
      DWORD got = 0;
      if (!::ReadFile(output_.get(), buffer, sizeof buffer, &got, nullptr)) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_BROKEN_PIPE) break;  // every writer has closed its end
        return std::unexpected(os_error(code));
      }
      if (got == 0) break;
      bytes.append(buffer, got);
    }
    output_.reset();
    return bytes;
  }

 private:
  std::expected<std::optional<int>, OsError> collect(DWORD wait_ms) {
    const std::int64_t known = exit_code_.load();
    if (known >= 0) return static_cast<int>(known);
    const DWORD waited = ::WaitForSingleObject(process_.get(), wait_ms);
    if (waited == WAIT_TIMEOUT) return std::optional<int>{};
    if (waited != WAIT_OBJECT_0) return std::unexpected(os_error(::GetLastError()));
    DWORD code = 0;
    if (!::GetExitCodeProcess(process_.get(), &code)) {
      return std::unexpected(os_error(::GetLastError()));
    }
    // Ended: what it left running is no longer ours to end when the app goes.
    if (job_.valid()) set_kill_on_close(job_.get(), false);
    // Exit codes are unsigned 32-bit values (0xC0000005...); the wider store keeps -1 free to
    // mean "still running".
    exit_code_.store(static_cast<std::int64_t>(code));
    return static_cast<int>(code);
  }

  Handle process_;
  DWORD id_;
  Handle output_;
  Handle job_;
  std::atomic<std::int64_t> exit_code_{-1};  // -1 while running
};

}  // namespace

std::expected<std::unique_ptr<Child>, OsError> start_child(const ChildRequest& request) {
  auto started = spawn(request, true);
  if (!started) return std::unexpected(started.error());
  return std::make_unique<WindowsChild>(std::move(*started));
}

std::expected<void, OsError> launch_detached(const ChildRequest& request) {
  auto started = spawn(request, false);
  if (!started) return std::unexpected(started.error());
  return {};  // the handles close here; the child runs on by itself
}

std::vector<std::string> search_path_folders() {
  auto value = environment_variable("PATH");
  if (!value) return {};
  return split_path_list_windows(*value);
}

std::string temporary_folder() {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD length = ::GetTempPathW(MAX_PATH + 2, buffer);
  if (length == 0 || length > MAX_PATH + 1) return "C:\\Windows\\Temp";
  std::wstring folder(buffer, length);
  if (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
  return windows::from_wide(folder);
}

}  // namespace qv::platform
