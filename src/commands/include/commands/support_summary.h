#pragma once
// The summary a user copies for the support desk: what the machine and each offered tool look
// like, and the last failure with its log's last lines. In Portuguese, the desk's language. It
// never carries a key (only its mask), and the user's name never shows in a folder path.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"

namespace qv {

struct ToolSummary {
  std::string name{};                          // "Claude Code", "Claude Desktop"
  std::string install{};                       // "installed" / "not_installed", or a failure text
  std::optional<std::string> configuration{};  // the DetectReport's configuration, when detected
  std::optional<std::string> version{};
  // Command-line tools: whether the command is found on the Path the app started with, and
  // where it was found when not there.
  std::optional<bool> command_on_path{};
  std::optional<std::string> command_found_at{};
  // Desktop app: packaged (MSIX) or not, and the configuration folder it reads.
  std::optional<bool> packaged{};
  std::optional<std::string> configuration_folder{};
  bool restart_waiting = false;
};

struct SupportFacts {
  std::string app_version{};
  std::string windows{};  // "Windows 11 (versão 10.0.22631.2861, 23H2)"
  std::vector<ToolSummary> tools;
  std::optional<std::string> masked_key{};
  std::string git{};  // one line
  std::optional<std::string> last_failure{};
  std::optional<std::string> log_path{};
  std::vector<std::string> log_lines{};
};

// Texts the summary must never show, and the user's folders to show without the user's name.
struct SupportScrub {
  std::vector<std::string> secrets;  // keys: each shown as its mask
  // A user folder and what stands for it (%LOCALAPPDATA%, %USERPROFILE%), the longest first.
  std::vector<std::pair<std::string, std::string>> folders;
  std::string user_name;  // replaced by <usuário> where it is left in a path
};

// Every secret and every other text shaped like a key ("sk-" and at least eight more key
// characters) as its mask; the user's folders as their variables; the user's name, where it still
// stands between path separators, as <usuário>.
std::string scrub_support_text(std::string text, const SupportScrub& scrub);

struct SupportSummary {
  std::string text;   // the whole summary, for the clipboard
  std::string brief;  // a few lines for a chat message
  Json to_json() const;
};

SupportSummary compose_support_summary(const SupportFacts& facts, const SupportScrub& scrub);

}  // namespace qv
