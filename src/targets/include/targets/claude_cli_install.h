#pragma once
// Where Claude Code is installed and through which channel, and the one change its native install
// needs beyond its own files: its folder on the user's Path, which the official installer leaves
// alone. The app remembers putting it there (state file, "user_path") and takes back only that.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/native_text.h"
#include "platform/registry.h"
#include "system/files/user_dirs.h"

namespace qv {

inline constexpr std::string_view kClaudeWingetId = "Anthropic.ClaudeCode";
// The state file's record of the folders this app put on the user's Path: {"added": [folder...]}.
inline constexpr std::string_view kUserPathRecord = "user_path";

enum class ClaudeInstallKind {
  native,  // the official install script: home\.local\bin\claude.exe
  npm,     // a claude.cmd launcher on PATH, no native executable
  winget,  // Anthropic.ClaudeCode, a portable package under LOCALAPPDATA\Microsoft\WinGet
};

struct ClaudeInstall {
  std::string executable;  // what `claude` runs, as found
  ClaudeInstallKind kind = ClaudeInstallKind::native;
  bool on_process_path = false;  // found through this app's own PATH, not only in a known folder
};

std::filesystem::path claude_native_bin_folder(const UserDirs& dirs);
std::filesystem::path claude_native_executable(const UserDirs& dirs);

// The command-line tool `claude` answers to: every folder of this app's PATH, then the native
// folder and winget's portable folders (a tool installed a moment ago is not on this process's
// PATH yet). A desktop app's alias in LOCALAPPDATA\Microsoft\WindowsApps, which answers to
// `claude` too, is not the command-line tool and is passed over.
std::optional<ClaudeInstall> locate_claude(const UserDirs& dirs);

// Whether the tool was found in the native folder: that folder belongs on the user's Path, which
// the official installer leaves alone.
bool claude_in_native_folder(const UserDirs& dirs, const ClaudeInstall& install);

// After a native install, or on configure when the tool was found in the native folder: puts
// that folder on the user's Path when neither saved Path holds it, remembering that it did. The
// warnings: a failure to do so; and, with `note_older_terminals`, that terminals opened before now
// do not see the command yet.
std::vector<NativeText> put_claude_folder_on_user_path(const UserDirs& dirs,
                                                       platform::Registry& registry,
                                                       bool note_older_terminals);

// After an uninstall: takes the native folder off the user's Path if this app put it there and
// nothing is left in it (another program there still needs it). The warnings: a failure.
std::vector<NativeText> take_claude_folder_off_user_path(const UserDirs& dirs,
                                                         platform::Registry& registry);

}  // namespace qv
