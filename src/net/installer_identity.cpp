#include "net/installer_identity.h"

#include <cctype>
#include <optional>

namespace qv {
namespace {

constexpr const char* kVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr std::size_t kMaxLabelLength = 40;

// A value that is missing, of another type or cannot be read counts as absent; each piece falls
// back on its own, so one bad value never costs the others.
std::optional<platform::RegistryValue> read_value(platform::Registry& registry, const char* name) {
  auto value = registry.read(platform::RegistryHive::local_machine, kVersionKey, name);
  if (!value) return std::nullopt;
  return *value;
}

std::string number_or(platform::Registry& registry, const char* name, std::uint32_t fallback) {
  const auto value = read_value(registry, name);
  if (value && value->type == platform::RegistryType::number32) {
    return std::to_string(static_cast<std::uint32_t>(value->number));
  }
  return std::to_string(fallback);
}

std::string text_or_empty(platform::Registry& registry, const char* name) {
  const auto value = read_value(registry, name);
  if (value && (value->type == platform::RegistryType::text ||
                value->type == platform::RegistryType::expandable_text)) {
    return value->text;
  }
  return {};
}

// Only ASCII letters, digits, blank, "-" and "." survive, and at most 40 of them: the label
// travels in a header and in the service's logs.
std::string filtered(std::string_view raw) {
  std::string label;
  for (char c : raw) {
    if (label.size() == kMaxLabelLength) break;
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80 && (std::isalnum(byte) != 0 || c == ' ' || c == '-' || c == '.')) label += c;
  }
  return label;
}

}  // namespace

std::string windows_version_label(platform::Registry& registry) {
  const auto opened = registry.key_exists(platform::RegistryHive::local_machine, kVersionKey);
  if (!opened || !*opened) return filtered("10.0.0");
  return filtered(number_or(registry, "CurrentMajorVersionNumber", 10) + "." +
                  number_or(registry, "CurrentMinorVersionNumber", 0) + "." +
                  text_or_empty(registry, "CurrentBuildNumber"));
}

std::optional<std::uint32_t> windows_build_number(platform::Registry& registry) {
  const std::string text = text_or_empty(registry, "CurrentBuildNumber");
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::uint32_t build = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    build = build * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return build;
}

std::string installer_identity(const BrandProfile& brand, platform::Registry& registry) {
  return brand.brand_id + "/" + kAppVersion + " (ps1; windows " + windows_version_label(registry) +
         ")";
}

}  // namespace qv
