#pragma once
// What the Codex command-line tool needs from us: the profile file we generate for it, and the
// version it reports (profiles in a file of their own need 0.134.0 or later).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

struct CodexRemoteConfig;

// The names the other operations use whatever the configuration document says.
inline constexpr std::string_view kCodexProfileName = "vantrel";
inline constexpr std::string_view kCodexOpenCommand = "codex --profile vantrel";
inline constexpr std::string_view kCodexProfileHeaderLine =
    "# Vantrel - perfil do Codex (gerado pelo Vantrel Setup). Use:  codex --profile vantrel";

struct CodexVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;

  friend bool operator==(const CodexVersion&, const CodexVersion&) = default;
};

// The first white-space separated piece of `output` that reads as a version ("codex-cli
// v0.120.5-alpha.2" gives 0.120.5); nullopt when none does.
std::optional<CodexVersion> parse_codex_version(std::string_view output);

// Older than 0.134.0: major 0 and minor 133 or less.
bool codex_too_old(const CodexVersion& version);

// The whole profile file for `config`: fixed comment line, the model selection, then the
// provider's table. No empty line at the end.
std::string codex_profile_text(const CodexRemoteConfig& config);

// "NAME.config.toml", the file name of a profile.
std::string codex_profile_file_name(std::string_view profile);

}  // namespace qv
