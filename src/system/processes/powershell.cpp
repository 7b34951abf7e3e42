#include "system/processes/powershell.h"

namespace qv {
namespace {

class IgnoringSink final : public ProgressSink {
 public:
  using ProgressSink::emit;
  void emit(const ProgressEvent&) override {}
  std::expected<void, std::string> open_url(const std::string&) override {
    return std::unexpected(std::string("sem navegador"));
  }
};

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

}  // namespace

std::vector<std::string> powershell_args(std::string_view script) {
  return {"-NoProfile", "-NonInteractive", "-ExecutionPolicy",
          "Bypass",     "-Command",        std::string(kPowerShellPreamble) + std::string(script)};
}

std::vector<std::string> cmd_args(const std::vector<std::string>& words) {
  std::vector<std::string> args{"/C"};
  args.insert(args.end(), words.begin(), words.end());
  return args;
}

std::string ps_quote(std::string_view value) {
  // PowerShell ends a single-quoted string at the ASCII quote and at the typographic ones,
  // U+2018 to U+201B (UTF-8 E2 80 98 to E2 80 9B); each is kept by writing it twice.
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\'') {
      out += "''";
    } else if (value.compare(i, 2, "\xE2\x80") == 0 && i + 2 < value.size() &&
               static_cast<unsigned char>(value[i + 2]) >= 0x98 &&
               static_cast<unsigned char>(value[i + 2]) <= 0x9B) {
      out.append(value.substr(i, 3));
      out.append(value.substr(i, 3));
      i += 2;
    } else {
      out.push_back(value[i]);
    }
  }
  return out;
}

Result<bool> ask_powershell_yes_no(std::string_view script, const ProcessTiming& timing) {
  auto output = run_captured(std::string(kPowerShell), powershell_args(script), timing);
  if (!output) return std::unexpected(output.error());
  return trim(*output) == "yes";
}

Status run_powershell_logged(TargetId target, std::string_view label, std::string_view script,
                             const ProcessTiming& timing) {
  ProcessCommand process;
  process.label = std::string(label);
  process.program = std::string(kPowerShell);
  process.arguments = powershell_args(script);
  process.time_limit = timing.script_limit;
  process.target = target;
  IgnoringSink ignoring;
  return run_logged(process, ignoring, timing);
}

}  // namespace qv
