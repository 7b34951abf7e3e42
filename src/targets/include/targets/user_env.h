#pragma once
// The current user's environment variables, kept in the registry's per-user "Environment" key.
// The Codex tools read their key from such a variable, which both Codex targets share.

#include <optional>
#include <string>
#include <string_view>

#include "core/setup_error.h"
#include "platform/registry.h"

namespace qv {

// The variable both Codex targets write their key to, and the one their removal releases.
inline constexpr std::string_view kCodexKeyVariable = "VANTREL_API_KEY";

// The text of the variable, or nullopt when it does not exist. A value that is not text (a number,
// raw bytes) is a failure, never an absent variable.
Result<std::optional<std::string>> read_user_env(platform::Registry& registry,
                                                 std::string_view name);
// Stores `value` exactly as given as plain text, replacing a value of any type, then tells
// running programs.
Status set_user_env(platform::Registry& registry, std::string_view name, std::string_view value);
// true when the variable existed and was deleted (running programs are told), false when it did
// not exist (nobody is told).
Result<bool> delete_user_env(platform::Registry& registry, std::string_view name);

// What removing one Codex target's configuration did to the shared key variable.
struct SharedKeyRelease {
  bool changed = false;               // the variable existed and was deleted
  std::optional<NativeText> warning;  // set when the variable was kept for the other target
};

// Removing one Codex target's configuration keeps the shared variable while the other target
// still uses it (with a warning), and deletes it otherwise.
Result<SharedKeyRelease> release_codex_key_variable(platform::Registry& registry,
                                                    bool other_target_uses_it);

}  // namespace qv
