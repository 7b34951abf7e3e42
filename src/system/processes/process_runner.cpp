#include "system/processes/process_runner.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "brand/brand_profile.h"
#include "core/utf8.h"
#include "platform/console_text.h"
#include "platform/file_system.h"
#include "platform/local_time.h"
#include "platform/process.h"
#include "system/files/file_timestamp.h"

namespace qv {
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

bool is_blank(std::string_view line) {
  return line.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos;
}

// The log as text; unreadable or undecodable counts as empty.
std::string read_log_text(const std::string& path) {
  // The path is UTF-8 text: read through the platform, never the ANSI code page (a user folder
  // named "José" would read as missing).
  std::ifstream in(platform::path_from_utf8(path), std::ios::binary);
  if (!in) return {};
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return {};
  // cmd and programs it runs (npm, winget's installers) write in the console's OEM code page
  // whatever PowerShell was told: read such a log through it rather than losing its lines.
  if (!utf8::is_valid(bytes)) return platform::console_text_to_utf8(bytes);
  return bytes;
}

std::unexpected<LoggedRunFailure> logged_failure(std::unexpected<SetupError> error,
                                                 std::optional<std::uint32_t> exit_code = {}) {
  return std::unexpected(LoggedRunFailure{std::move(error).error(), exit_code});
}

}  // namespace

std::optional<std::string> find_command(std::string_view name, const std::string& extra_folder) {
  std::vector<std::string> folders = platform::search_path_folders();
  if (!extra_folder.empty()) folders.push_back(extra_folder);
  return find_command_in(name, folders);
}

std::optional<std::string> find_command_in(std::string_view name,
                                           const std::vector<std::string>& folders) {
  static constexpr std::string_view kSuffixes[] = {"", ".exe", ".cmd", ".bat", ".com"};
  for (const auto& folder : folders) {
    std::error_code ec;
    // Folder names are UTF-8 text; paths go through the platform so Windows never sees them in
    // its ANSI code page.
    const fs::path base = platform::path_from_utf8(folder);
    if (!fs::is_directory(base, ec)) continue;
    for (auto suffix : kSuffixes) {
      const fs::path candidate =
          base / platform::path_from_utf8(std::string(name) + std::string(suffix));
      if (fs::is_regular_file(candidate, ec)) return platform::display_path(candidate);
    }
  }
  return std::nullopt;
}

std::string log_file_path(std::string_view label, int attempt) {
  std::string name = BrandProfile::compiled_in().install_log_prefix + std::string(label) + "-" +
                     file_timestamp(platform::local_time_now());
  if (attempt > 1) name.append("-").append(std::to_string(attempt));
  name += ".log";
  return platform::display_path(platform::path_from_utf8(platform::temporary_folder()) /
                                platform::path_from_utf8(name));
}

NativeText log_failure_detail(std::string_view log_text, const std::string& log_path) {
  std::deque<std::string_view> last;
  std::size_t start = 0;
  while (start < log_text.size()) {
    std::size_t end = log_text.find('\n', start);
    if (end == std::string_view::npos) end = log_text.size();
    std::string_view line = log_text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!is_blank(line)) {
      last.push_back(line);
      if (last.size() > 5) last.pop_front();
    }
    start = end + 1;
  }
  std::string lines;
  for (std::size_t i = 0; i < last.size(); ++i) {
    if (i > 0) lines += " | ";
    lines += last[i];
  }
  return NativeText(TextCode::detail_install_log, {{"lines", lines}, {"log", log_path}});
}

std::expected<void, LoggedRunFailure> run_logged_with_exit_code(const ProcessCommand& process,
                                                                ProgressSink& sink,
                                                                const ProcessTiming& timing) {
  platform::ChildRequest request;
  request.program = process.program;
  request.arguments = process.arguments;
  request.input = platform::ChildInput::empty;
  request.output = platform::ChildOutput::log_file;
  // The log is always a new file: two runs of one tool in the same second (two copies of the app)
  // must neither write into nor delete each other's log.
  constexpr int kLogNameAttempts = 100;
  std::expected<std::unique_ptr<platform::Child>, platform::OsError> child =
      std::unexpected(platform::OsError{});
  for (int attempt = 1; attempt <= kLogNameAttempts; ++attempt) {
    request.log_path = log_file_path(process.label, attempt);
    child = platform::start_child(request);
    if (child || child.error().kind != platform::OsErrorKind::exists) break;
  }
  if (!child) return logged_failure(fail(ErrorKind::install_failed, child.error().text));
  const std::string log_path = request.log_path;

  const auto started = Clock::now();
  auto last_tick = started;
  for (;;) {
    auto ended = (*child)->poll();
    if (!ended) return logged_failure(fail(ErrorKind::install_failed, ended.error().text));
    if (*ended) {
      if (**ended == 0) {
        std::error_code ignored;
        fs::remove(platform::path_from_utf8(log_path), ignored);
        return {};
      }
      // The platform hands a Windows code above 0x7FFFFFFF over as a negative int; the cast
      // gives its 32 bits back.
      return logged_failure(
          fail(ErrorKind::install_failed, log_failure_detail(read_log_text(log_path), log_path)),
          static_cast<std::uint32_t>(**ended));
    }
    const auto now = Clock::now();
    if (now - started >= process.time_limit) {
      (*child)->kill_tree();
      auto waited = (*child)->wait();
      if (!waited) return logged_failure(fail(ErrorKind::install_failed, waited.error().text));
      return logged_failure(fail(ErrorKind::install_timeout));
    }
    if (now - last_tick >= timing.tick_interval) {
      last_tick = now;
      const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - started);
      sink.emit(process.target, ProgressStep::installing, NativeText(TextCode::progress_installing),
                static_cast<std::uint64_t>(elapsed.count()));
    }
    std::this_thread::sleep_for(timing.poll_interval);
  }
}

Status run_logged(const ProcessCommand& process, ProgressSink& sink, const ProcessTiming& timing) {
  auto done = run_logged_with_exit_code(process, sink, timing);
  if (!done) return std::unexpected(std::move(done.error().error));
  return {};
}

namespace {

// What the waiting thread hands back; shared so the caller may stop waiting and leave.
struct CapturedRun {
  std::mutex mutex;
  std::condition_variable done_signal;
  bool done = false;
  std::expected<std::string, platform::OsError> output;
  std::unique_ptr<platform::Child> child;
};

}  // namespace

Result<std::string> run_captured(const std::string& program,
                                 const std::vector<std::string>& arguments,
                                 const ProcessTiming& timing) {
  platform::ChildRequest request;
  request.program = program;
  request.arguments = arguments;
  request.input = platform::ChildInput::inherit;
  request.output = platform::ChildOutput::capture;
  auto child = platform::start_child(request);
  if (!child) return fail(ErrorKind::install_failed, child.error().text);

  auto run = std::make_shared<CapturedRun>();
  run->child = std::move(*child);
  platform::Child& watched = *run->child;
  std::thread([run] {
    auto output = run->child->read_output();
    auto code = run->child->wait();
    std::lock_guard lock(run->mutex);
    if (!output) {
      run->output = std::unexpected(output.error());
    } else if (!code) {
      run->output = std::unexpected(code.error());
    } else {
      run->output = std::move(*output);
    }
    run->done = true;
    run->done_signal.notify_all();
  }).detach();

  std::unique_lock lock(run->mutex);
  if (!run->done_signal.wait_for(lock, timing.captured_wait, [&] { return run->done; })) {
    // Nobody waits for the answer any more; the question is ended rather than left running.
    watched.kill_tree();
    return fail(ErrorKind::install_timeout);
  }
  if (!run->output) return fail(ErrorKind::install_failed, run->output.error().text);
  return utf8::replace_invalid(*run->output);
}

}  // namespace qv
