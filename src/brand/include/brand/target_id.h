#pragma once
// The four manageable tools, in enumeration order; lower-case texts on the bridge.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qv {

enum class TargetId : std::uint8_t { claude_cli, codex_cli, claude_app, codex_app };

inline constexpr std::array<TargetId, 4> kAllTargets{TargetId::claude_cli, TargetId::codex_cli,
                                                     TargetId::claude_app, TargetId::codex_app};

constexpr std::string_view to_string(TargetId id) {
  switch (id) {
    case TargetId::claude_cli:
      return "claude_cli";
    case TargetId::codex_cli:
      return "codex_cli";
    case TargetId::claude_app:
      return "claude_app";
    case TargetId::codex_app:
      return "codex_app";
  }
  return "";
}

// Exact, byte-for-byte match of the bridge text; no case folding.
constexpr std::optional<TargetId> parse_target_id(std::string_view text) {
  for (TargetId id : kAllTargets) {
    if (to_string(id) == text) return id;
  }
  return std::nullopt;
}

}  // namespace qv
