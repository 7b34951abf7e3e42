#include "commands/support_commands.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "brand/app_version.h"
#include "commands/args.h"
#include "commands/target_commands.h"
#include "core/utf8.h"
#include "keys/key_store.h"
#include "keys/key_text.h"
#include "net/installer_identity.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "system/files/restart_pending.h"
#include "system/files/user_dirs.h"
#include "system/processes/git_for_windows.h"
#include "system/processes/process_runner.h"
#include "targets/claude_app_desktop.h"
#include "targets/claude_app_library.h"
#include "targets/claude_cli.h"
#include "targets/claude_cli_install.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr std::size_t kLogLines = 10;

std::string tool_name(TargetId id) {
  switch (id) {
    case TargetId::claude_cli:
      return "Claude Code";
    case TargetId::claude_app:
      return "Claude Desktop";
    case TargetId::codex_cli:
      return "Codex CLI";
    case TargetId::codex_app:
      return "Codex";
  }
  return std::string(to_string(id));
}

std::optional<std::string> registry_text(platform::Registry& registry, std::string_view name) {
  auto value = registry.read(platform::RegistryHive::local_machine, kVersionKey, name);
  if (!value || !*value || (*value)->text.empty()) return std::nullopt;
  return (*value)->text;
}

std::optional<std::uint64_t> registry_number(platform::Registry& registry, std::string_view name) {
  auto value = registry.read(platform::RegistryHive::local_machine, kVersionKey, name);
  if (!value || !*value || (*value)->type != platform::RegistryType::number32) return std::nullopt;
  return (*value)->number;
}

// "Windows 11 (versão 10.0.22631.2861, 23H2)": builds from 22000 on are Windows 11, whatever
// ProductName still says.
std::string windows_description(platform::Registry& registry) {
  std::string version = windows_version_label(registry);
  // Appended piece by piece: GCC 12 at -O3 reads `"." + std::string` as an overlapping copy.
  if (auto revision = registry_number(registry, "UBR")) {
    version += '.';
    version += std::to_string(*revision);
  }
  std::string name = "Windows";
  if (auto build = windows_build_number(registry); build && *build > 0) {
    name = *build >= 22000 ? "Windows 11" : "Windows 10";
  }
  std::string out = name + " (versão " + version;
  if (auto display = registry_text(registry, "DisplayVersion")) out += ", " + *display;
  return out + ")";
}

// The tool's own answer to --version, first line only.
std::optional<std::string> command_version(const std::string& program) {
  auto output = run_captured(program, {"--version"});
  if (!output) return std::nullopt;
  std::string line = output->substr(0, output->find_first_of("\r\n"));
  line = std::string(utf8::trim_white_space(line));
  if (line.empty()) return std::nullopt;
  if (line.size() > 80) line.resize(80);
  return line;
}

void describe_claude_cli(ToolSummary& tool, const UserDirs& dirs) {
  auto on_path = find_command(kClaudeCommand, "");
  // The path is searched once: what it holds comes first in any wider search.
  auto anywhere = on_path
                      ? on_path
                      : find_command_in(kClaudeCommand,
                                        {platform::display_path(claude_native_bin_folder(dirs))});
  tool.command_on_path = on_path.has_value();
  if (!on_path && anywhere) tool.command_found_at = *anywhere;
  if (anywhere) tool.version = command_version(*anywhere);
}

void describe_claude_app(ToolSummary& tool, const UserDirs& dirs) {
  auto packaged = claude_app_packaged(kProductTiming);
  if (packaged) tool.packaged = *packaged;
  const fs::path own = claude_app_library_folder(dirs);
  // A packaged app on Windows 10 writes, and then reads, its own copy of the folder.
  const fs::path copy = claude_app_packaged_library_folder(dirs);
  std::error_code ec;
  const bool reads_copy = packaged && *packaged && fs::is_directory(copy, ec);
  tool.configuration_folder = platform::display_path(reads_copy ? copy : own);
  auto waiting = restart_pending(TargetId::claude_app, dirs, platform::system_file_system());
  tool.restart_waiting = waiting && *waiting;
}

// The newest install log of ours in the temporary folder.
std::optional<fs::path> newest_log(const BrandProfile& brand) {
  std::error_code ec;
  std::optional<fs::path> newest;
  fs::file_time_type newest_time{};
  for (fs::directory_iterator it(platform::path_from_utf8(platform::temporary_folder()), ec), end;
       !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(brand.install_log_prefix) || !name.ends_with(".log")) continue;
    if (!it->is_regular_file(ec)) continue;
    const auto time = it->last_write_time(ec);
    if (ec) continue;
    if (!newest || time > newest_time) {
      newest = it->path();
      newest_time = time;
    }
  }
  return newest;
}

std::vector<std::string> last_lines(const fs::path& log) {
  auto text = platform::system_file_system().read_file(log);
  std::vector<std::string> lines;
  if (!text || !*text) return lines;
  const std::string content = utf8::replace_invalid(**text);
  std::size_t start = 0;
  while (start <= content.size()) {
    const auto end = content.find('\n', start);
    std::string line = content.substr(start, end == std::string::npos ? end : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!utf8::trim_white_space(line).empty()) lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (lines.size() > kLogLines) lines.erase(lines.begin(), lines.end() - kLogLines);
  return lines;
}

std::string git_line(const UserDirs& dirs) {
  const auto git = detect_git_for_windows(dirs, platform::system_registry());
  if (!git.installed()) return "não encontrado";
  std::string line = "instalado";
  if (git.version) line += ", versão " + *git.version;
  if (git.program) line += " (" + *git.program + ")";
  return line;
}

}  // namespace

Result<SupportSummary> support_summary(const BrandProfile& brand, const TargetRegistry& targets,
                                       KeyStore& keys,
                                       const std::optional<std::string>& last_failure) {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(dirs.error());
  SupportFacts facts;
  SupportScrub scrub;
  facts.app_version = kAppVersion;
  facts.windows = windows_description(platform::system_registry());
  // Read once for every tool's detection.
  const std::optional<std::string> stored = key_for_detection(keys);
  if (stored) {
    facts.masked_key = mask_key(*stored);
    scrub.secrets.push_back(*stored);
  }
  for (TargetId id : brand.enabled_targets) {
    ToolTarget* target = targets.find(id);
    if (target == nullptr) continue;
    ToolSummary tool;
    tool.name = tool_name(id);
    if (auto detected = detect_target(*target, stored)) {
      tool.install = std::string(to_string(detected->install));
      tool.configuration = std::string(to_string(detected->configuration));
    } else {
      tool.install = detected.error().message();
    }
    // A tool's own key may differ from the stored one: it is a secret all the same.
    if (auto key = target->key_state(); key && key->key) scrub.secrets.push_back(*key->key);
    if (id == TargetId::claude_cli) describe_claude_cli(tool, *dirs);
    if (id == TargetId::claude_app && tool.install == "installed") {
      describe_claude_app(tool, *dirs);
    }
    facts.tools.push_back(std::move(tool));
  }
  facts.git = git_line(*dirs);
  facts.last_failure = last_failure;
  if (auto log = newest_log(brand)) {
    facts.log_path = platform::display_path(*log);
    facts.log_lines = last_lines(*log);
  }
  for (const auto& [folder, variable] : {std::pair{dirs->local_app_data, "%LOCALAPPDATA%"},
                                         std::pair{dirs->home, "%USERPROFILE%"}}) {
    scrub.folders.emplace_back(platform::display_path(folder), variable);
    scrub.folders.emplace_back(folder.generic_string(), variable);
  }
  scrub.user_name = platform::display_path(dirs->home.filename());
  return compose_support_summary(facts, scrub);
}

void register_support_commands(CommandTable& table, const TargetRegistry& targets) {
  table.add({
      .name = "support_summary",
      .mode = Command::Mode::blocking,
      .run = [&targets](const ArgReader& args, CommandContext& context) -> CommandOutcome {
        auto failure = args.optional_text("lastFailure");
        if (!failure) return std::unexpected(Rejection::plain(failure.error()));
        auto summary = support_summary(context.brand, targets, system_key_store(), *failure);
        if (!summary) return std::unexpected(Rejection::from(summary.error()));
        return summary->to_json();
      },
      .interrupted = {},
  });
}

}  // namespace qv
