#pragma once
// The system's own folder chooser, over the app's window: GTK's native chooser on Linux, the
// shell's folder dialog on Windows. Called on the window's thread; it waits there for the user
// while the window keeps painting.

#include <expected>
#include <optional>
#include <string>

namespace qv::platform {

struct FolderChoice {
  std::string title;         // in the user's language
  std::string start_folder;  // shown first when it exists; empty: the system's choice
};

// The chosen folder's path, nullopt when the user cancelled, or the system's text when no chooser
// could be shown (no display, for instance).
std::expected<std::optional<std::string>, std::string> choose_folder(const FolderChoice& choice);

}  // namespace qv::platform
