// Children run in a process group of their own, so killing the group ends the whole tree.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

#include "platform/created_file.h"
#include "platform/process.h"

extern char** environ;

namespace qv::platform {
namespace {

OsError os_error(int code) {
  OsErrorKind kind = OsErrorKind::other;
  switch (code) {
    case EACCES:
    case EPERM:
      kind = OsErrorKind::access_denied;
      break;
    case EBUSY:
    case ETXTBSY:
      kind = OsErrorKind::in_use;
      break;
    case ENOENT:
      kind = OsErrorKind::not_found;
      break;
    case EEXIST:
      kind = OsErrorKind::exists;
      break;
    default:
      break;
  }
  return OsError{kind, std::strerror(code)};
}

// Closes a descriptor on every path out of a function.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
};

struct Started {
  pid_t pid = -1;
  Fd output;  // read end of the captured standard output
};

std::expected<Started, OsError> spawn(const ChildRequest& request) {
  CreatedFile created_log;
  SpawnSetup setup;
  // A group of its own: the whole tree can be ended at once. Signals start from their defaults
  // whatever the application blocks or ignores.
  sigset_t no_signals;
  sigset_t all_signals;
  sigemptyset(&no_signals);
  sigfillset(&all_signals);
  posix_spawnattr_setflags(&setup.attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&setup.attr, 0);
  posix_spawnattr_setsigmask(&setup.attr, &no_signals);
  posix_spawnattr_setsigdefault(&setup.attr, &all_signals);

  auto* actions = &setup.actions;
  if (request.input == ChildInput::empty) {
    posix_spawn_file_actions_addopen(actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  Fd log;
  Fd read_end;
  Fd write_end;
  switch (request.output) {
    case ChildOutput::discard:
      posix_spawn_file_actions_addopen(actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_adddup2(actions, STDOUT_FILENO, STDERR_FILENO);
      break;
    case ChildOutput::log_file: {
      log = Fd(::open(request.log_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
      if (log.get() < 0) return std::unexpected(os_error(errno));
      created_log.created(path_from_utf8(request.log_path));
      // Both streams share one open file: their writes interleave instead of overwriting.
      posix_spawn_file_actions_adddup2(actions, log.get(), STDOUT_FILENO);
      posix_spawn_file_actions_adddup2(actions, log.get(), STDERR_FILENO);
      break;
    }
    case ChildOutput::capture: {
      int ends[2];
      if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(os_error(errno));
      read_end = Fd(ends[0]);
      write_end = Fd(ends[1]);
      posix_spawn_file_actions_adddup2(actions, write_end.get(), STDOUT_FILENO);
      posix_spawn_file_actions_addopen(actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
      break;
    }
    case ChildOutput::inherit:
      break;
  }
  if (!request.working_folder.empty()) {
    posix_spawn_file_actions_addchdir_np(actions, request.working_folder.c_str());
  }

  std::vector<std::string> words;
  words.reserve(request.arguments.size() + 1);
  words.push_back(request.program);
  words.insert(words.end(), request.arguments.begin(), request.arguments.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, request.program.c_str(), &setup.actions, &setup.attr,
                              argv.data(), environ);
  if (rc != 0) return std::unexpected(os_error(rc));
  created_log.keep();
  return Started{pid, std::move(read_end)};
}

// One thread may wait or read while another kills the tree, so the reaped state is atomic.
class LinuxChild final : public Child {
 public:
  explicit LinuxChild(Started started) : pid_(started.pid), output_(std::move(started.output)) {}
  ~LinuxChild() override {
    // A child nobody waited for must not stay behind as a zombie or run on unwatched.
    if (exit_code_.load() < 0) {
      kill_tree();
      (void)wait();
    }
  }

  std::uint64_t id() const override { return static_cast<std::uint64_t>(pid_); }

  std::expected<std::optional<int>, OsError> poll() override { return reap(WNOHANG); }

  std::expected<int, OsError> wait() override {
    auto code = reap(0);
    if (!code) return std::unexpected(code.error());
    return code->value_or(1);
  }

  void kill_tree() override {
    // Only while the child is unreaped: its id (and so its group's) cannot have been reused.
    if (exit_code_.load() >= 0) return;
    ::killpg(pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
  }

  std::expected<std::string, OsError> read_output() override {
    std::string bytes;
    if (output_.get() < 0) return bytes;
    char buffer[8192];
    for (;;) {
      const ssize_t n = ::read(output_.get(), buffer, sizeof buffer);
      if (n > 0) {
        bytes.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0) {
        output_.reset();
        return bytes;
      } else if (errno != EINTR) {
        return std::unexpected(os_error(errno));
      }
    }
  }

 private:
  std::expected<std::optional<int>, OsError> reap(int options) {
    const int known = exit_code_.load();
    if (known >= 0) return known;
    int status = 0;
    for (;;) {
      const pid_t done = ::waitpid(pid_, &status, options);
      if (done == 0) return std::optional<int>{};
      if (done == pid_) {
        const int code = exit_code_of(status);
        exit_code_.store(code);
        return code;
      }
      if (errno != EINTR) return std::unexpected(os_error(errno));
    }
  }

  pid_t pid_;
  Fd output_;
  std::atomic<int> exit_code_{-1};  // -1 while unreaped
};

}  // namespace

std::expected<std::unique_ptr<Child>, OsError> start_child(const ChildRequest& request) {
  auto started = spawn(request);
  if (!started) return std::unexpected(started.error());
  return std::make_unique<LinuxChild>(std::move(*started));
}

std::expected<void, OsError> launch_detached(const ChildRequest& request) {
  auto started = spawn(request);
  if (!started) return std::unexpected(started.error());
  // Reaped in the background so the window it opens outlives nothing of ours.
  std::thread([pid = started->pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

std::vector<std::string> search_path_folders() {
  const char* value = std::getenv("PATH");
  if (value == nullptr) return {};
  return split_path_list_posix(value);
}

std::string temporary_folder() {
  std::error_code ec;
  auto folder = std::filesystem::temp_directory_path(ec);
  if (ec) return "/tmp";
  return folder.string();
}

}  // namespace qv::platform
