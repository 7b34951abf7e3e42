#include "targets/codex_profile.h"

#include <charconv>
#include <vector>

#include "net/remote_config.h"
#include "system/formats/toml_statements.h"

namespace qv {
namespace {

// A decimal number that fits in 32 bits, with at most one leading "+".
std::optional<std::uint32_t> read_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || at != end) return std::nullopt;
  return value;
}

std::optional<CodexVersion> read_version_piece(std::string_view piece) {
  while (piece.starts_with('v')) piece.remove_prefix(1);
  const auto first_dot = piece.find('.');
  if (first_dot == std::string_view::npos) return std::nullopt;
  const auto second_dot = piece.find('.', first_dot + 1);
  if (second_dot == std::string_view::npos) return std::nullopt;
  std::string_view patch = piece.substr(second_dot + 1);
  patch = patch.substr(0, patch.find('.'));
  patch = patch.substr(0, patch.find('-'));
  auto major = read_number(piece.substr(0, first_dot));
  auto minor = read_number(piece.substr(first_dot + 1, second_dot - first_dot - 1));
  auto patch_number = read_number(patch);
  if (!major || !minor || !patch_number) return std::nullopt;
  return CodexVersion{*major, *minor, *patch_number};
}

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string entry(std::string_view key, std::string_view value) {
  return std::string(key) + " = " + toml_basic_string(value) + "\n";
}

}  // namespace

std::optional<CodexVersion> parse_codex_version(std::string_view output) {
  std::size_t at = 0;
  while (at < output.size()) {
    while (at < output.size() && is_blank(output[at])) ++at;
    std::size_t end = at;
    while (end < output.size() && !is_blank(output[end])) ++end;
    if (end > at) {
      if (auto version = read_version_piece(output.substr(at, end - at))) return version;
    }
    at = end;
  }
  return std::nullopt;
}

bool codex_too_old(const CodexVersion& version) {
  return version.major == 0 && version.minor <= 133;
}

std::string codex_profile_file_name(std::string_view profile) {
  return std::string(profile) + ".config.toml";
}

std::string codex_profile_text(const CodexRemoteConfig& config) {
  std::string text(kCodexProfileHeaderLine);
  text += "\n";
  text += entry("model", config.model);
  text += entry("model_provider", config.provider);
  text += entry("preferred_auth_method", "apikey");
  text += "\n";
  text.append("[").append(toml_key_text({"model_providers", config.provider})).append("]\n");
  text += entry("name", "Vantrel");
  text += entry("base_url", config.base_url);
  text += entry("wire_api", config.wire_api);
  text += entry("env_key", config.env_key);
  return text;
}

}  // namespace qv
