#include "system/processes/package_channels.h"

#include <algorithm>
#include <array>
#include <span>
#include <thread>

#include "platform/process.h"
#include "system/processes/app_scripts.h"
#include "system/processes/failure_codes.h"
#include "system/processes/powershell.h"

namespace qv {
namespace {

// Passes everything on, reporting the logged run's ticks as uninstall progress.
class UninstallProgress final : public ProgressSink {
 public:
  explicit UninstallProgress(ProgressSink& outer) : outer_(outer) {}
  using ProgressSink::emit;
  void emit(const ProgressEvent& event) override {
    if (event.step != ProgressStep::installing) return outer_.emit(event);
    outer_.emit(ProgressEvent::of(event.target, ProgressStep::uninstalling,
                                  NativeText(TextCode::progress_uninstalling), event.elapsed_secs));
  }
  std::expected<void, std::string> open_url(const std::string& address) override {
    return outer_.open_url(address);
  }

 private:
  ProgressSink& outer_;
};

std::string lower_ascii(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return text;
}

// After the codes (which read the same in every language Windows speaks; a Portuguese Windows
// words its messages in Portuguese): npm's error codes and the English wording, in use first.
constexpr std::array<std::string_view, 5> kInUseWords{
    "ebusy", "eperm", "being used by another process", "is in use", "close the application"};
constexpr std::array<std::string_view, 4> kNeedsAdminWords{"administrator", "elevat",
                                                           "access is denied", "requires admin"};

// The lower-cased detail names one of the kind's codes (as winget and PowerShell print them) or
// words.
bool names_kind(const std::string& text, ErrorKind kind, std::span<const std::string_view> words) {
  const bool code_named = std::ranges::any_of(uninstall_failure_codes(), [&](const FailureCode& c) {
    return c.kind == kind && text.contains(code_text(c.value));
  });
  return code_named ||
         std::ranges::any_of(words, [&](std::string_view word) { return text.contains(word); });
}

void add_winget_source(std::vector<std::string>& args, const std::optional<std::string>& source) {
  if (source) {
    args.push_back("-s");
    args.push_back(*source);
  } else {
    args.push_back("-e");
  }
}

}  // namespace

std::string install_script_command(std::string_view address) {
  return std::string(kInstallScriptPreamble) + "irm " + std::string(address) + " | iex";
}

Status run_install_script(TargetId target, std::string_view label, std::string_view address,
                          ProgressSink& sink, const ProcessTiming& timing) {
  ProcessCommand process;
  process.label = std::string(label);
  process.program = std::string(kPowerShell);
  process.arguments = powershell_args(install_script_command(address));
  process.time_limit = timing.install_limit;
  process.target = target;
  return run_logged(process, sink, timing);
}

bool winget_available(const ProcessTiming& timing) {
  platform::ChildRequest request;
  request.program = "winget";
  request.arguments = {"--version"};
  request.output = platform::ChildOutput::discard;
  auto child = platform::start_child(request);
  if (!child) return false;
  // A winget that never answers is not available: the question gets the short-question limit
  // rather than holding a command forever.
  const auto deadline = std::chrono::steady_clock::now() + timing.captured_wait;
  for (;;) {
    auto ended = (*child)->poll();
    if (!ended) return false;
    if (*ended) return **ended == 0;
    if (std::chrono::steady_clock::now() >= deadline) {
      (*child)->kill_tree();
      (void)(*child)->wait();
      return false;
    }
    std::this_thread::sleep_for(std::min(timing.poll_interval, std::chrono::milliseconds(50)));
  }
}

Result<InstallReport> install_package(const PackageInstall& package, ProgressSink& sink,
                                      const ProcessTiming& timing) {
  InstallReport report;
  if (winget_available(timing)) {
    ProcessCommand run;
    run.label = package.label;
    run.program = "winget";
    run.arguments = {"install", "--id", package.winget_id};
    add_winget_source(run.arguments, package.source);
    if (package.scope) {
      run.arguments.push_back("--scope");
      run.arguments.push_back(*package.scope);
    }
    run.arguments.push_back("--accept-package-agreements");
    run.arguments.push_back("--accept-source-agreements");
    run.time_limit = timing.install_limit;
    run.target = package.target;
    auto installed = run_logged(run, sink, timing);
    if (installed) {
      report.status = InstallStatus::installed;
      return report;
    }
    report.warn(installed.error().text());
  }
  sink.emit(package.target, ProgressStep::opened_page, NativeText(TextCode::progress_opening_page));
  auto opened = sink.open_url(package.page);
  if (!opened) return fail(ErrorKind::install_failed, opened.error());
  report.status = InstallStatus::opened_page;
  report.warn(NativeText(TextCode::warning_opened_page));
  return report;
}

SetupError classify_uninstall_failure(const std::string& detail,
                                      std::optional<std::uint32_t> result_code) {
  const std::string text = lower_ascii(detail);
  if (result_code) {
    const auto kind = uninstall_kind_of_code(*result_code);
    // A plain failure's code tells nothing more, unless the text names a cause by its code (a
    // removal that failed because a file was in use prints that code too).
    if (kind == ErrorKind::failed) {
      for (const ErrorKind cause : {ErrorKind::in_use, ErrorKind::needs_admin}) {
        if (names_kind(text, cause, {})) return SetupError::of(cause);
      }
      return SetupError::of(ErrorKind::failed, detail);
    }
    if (kind) return SetupError::of(*kind);
  }
  if (names_kind(text, ErrorKind::in_use, kInUseWords)) return SetupError::of(ErrorKind::in_use);
  if (names_kind(text, ErrorKind::needs_admin, kNeedsAdminWords)) {
    return SetupError::of(ErrorKind::needs_admin);
  }
  return SetupError::of(ErrorKind::failed, detail);
}

Status run_uninstall(const ProcessCommand& process, ProgressSink& sink, const ProcessTiming& timing,
                     ExitCodeMeaning exit_code_meaning) {
  UninstallProgress progress(sink);
  auto done = run_logged_with_exit_code(process, progress, timing);
  if (done) return {};
  const LoggedRunFailure& failure = done.error();
  if (failure.error.kind() != ErrorKind::install_failed) return std::unexpected(failure.error);
  const auto result_code = exit_code_meaning == ExitCodeMeaning::result_code
                               ? failure.exit_code
                               : std::optional<std::uint32_t>{};
  return std::unexpected(classify_uninstall_failure(failure.error.detail(), result_code));
}

Status npm_uninstall(TargetId target, std::string_view label, std::string_view package,
                     ProgressSink& sink, const ProcessTiming& timing) {
  ProcessCommand process;
  process.label = std::string(label);
  process.program = std::string(kCmd);
  process.arguments = cmd_args({"npm", "uninstall", "-g", std::string(package)});
  process.time_limit = timing.install_limit;
  process.target = target;
  // npm exits with 1 whatever the cause, and cmd passes that on: its "npm ERR! code EBUSY" or
  // "EPERM" line in the log is what tells a file in use.
  return run_uninstall(process, sink, timing, ExitCodeMeaning::nothing);
}

Status winget_uninstall(TargetId target, std::string_view label, std::string_view winget_id,
                        const std::optional<std::string>& source, ProgressSink& sink,
                        const ProcessTiming& timing) {
  if (!winget_available(timing)) return fail(ErrorKind::failed, "winget");
  ProcessCommand process;
  process.label = std::string(label);
  process.program = "winget";
  process.arguments = {"uninstall", "--id", std::string(winget_id)};
  add_winget_source(process.arguments, source);
  process.arguments.push_back("--silent");
  process.arguments.push_back("--accept-source-agreements");
  process.time_limit = timing.install_limit;
  process.target = target;
  // winget's exit code is its result code.
  return run_uninstall(process, sink, timing, ExitCodeMeaning::result_code);
}

Status appx_remove(TargetId target, std::string_view label, std::string_view package_name,
                   ProgressSink& sink, const ProcessTiming& timing) {
  ProcessCommand process;
  process.label = std::string(label);
  process.program = std::string(kPowerShell);
  process.arguments =
      powershell_args(fill_template(kAppxRemoveTemplate, {{"{name}", std::string(package_name)}}));
  process.time_limit = timing.install_limit;
  process.target = target;
  return run_uninstall(process, sink, timing, ExitCodeMeaning::result_code);
}

}  // namespace qv
