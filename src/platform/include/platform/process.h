#pragma once
// Child processes as the product uses them: started by program name with an exact argument list,
// watched, and killed together with everything they started.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

// How the operating system refused; callers that classify failures look at `kind` only.
enum class OsErrorKind : std::uint8_t { access_denied, in_use, not_found, exists, other };

struct OsError {
  OsErrorKind kind = OsErrorKind::other;
  std::string text;  // the system's own wording
};

enum class ChildInput : std::uint8_t {
  empty,    // the null device
  inherit,  // the application's own standard input
};

enum class ChildOutput : std::uint8_t {
  discard,  // both streams to the null device
  // Both streams into `log_path` through one shared handle. The file is always a new one: when
  // anything has the name already, the start fails with OsErrorKind::exists and leaves it be.
  log_file,
  capture,  // standard output readable with `Child::read_output`, standard error discarded
  inherit,  // the application's own streams
};

struct ChildRequest {
  std::string program;                 // found through the platform's normal program search
  std::vector<std::string> arguments;  // passed one by one, never through a shell
  ChildInput input = ChildInput::empty;
  ChildOutput output = ChildOutput::discard;
  std::string log_path;        // for ChildOutput::log_file
  std::string working_folder;  // empty: the application's own
  bool own_console = false;    // a visible console window of its own (Windows); else none
};

class Child {
 public:
  virtual ~Child() = default;
  virtual std::uint64_t id() const = 0;
  // The exit code once the child has ended, nullopt while it still runs.
  virtual std::expected<std::optional<int>, OsError> poll() = 0;
  // Blocks until the child has ended.
  virtual std::expected<int, OsError> wait() = 0;
  // Ends the child and every process it started, without waiting. Never fails: a child that is
  // already gone is not an error.
  virtual void kill_tree() = 0;
  // ChildOutput::capture only: every byte of standard output, until all writers have closed it.
  virtual std::expected<std::string, OsError> read_output() = 0;
};

std::expected<std::unique_ptr<Child>, OsError> start_child(const ChildRequest& request);

// Starts a child the application does not wait for (a terminal window, for instance).
std::expected<void, OsError> launch_detached(const ChildRequest& request);

// The folders of the application's own PATH, split by the platform's rules, in order; empty when
// PATH is unset.
std::vector<std::string> search_path_folders();

// Splitting rules, exposed so both can be tested on any machine.
// Windows: ';' separated, double quotes group a part (and are dropped), empty parts skipped.
std::vector<std::string> split_path_list_windows(std::string_view value);
// POSIX: ':' separated, no quoting, empty parts skipped.
std::vector<std::string> split_path_list_posix(std::string_view value);

// The Windows command line for a program and its arguments: each word quoted by the standard
// rules, so the child's C runtime (or CommandLineToArgvW) reads back exactly these words.
std::string windows_command_line(std::string_view program,
                                 const std::vector<std::string>& arguments);

// The user's temporary folder.
std::string temporary_folder();

}  // namespace qv::platform
