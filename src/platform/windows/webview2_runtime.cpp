// Where the facts below come from (Microsoft publishes no reference for the client DLL):
// - The client GUID {F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}, the per-machine key under
//   HKLM\SOFTWARE\WOW6432Node\Microsoft\EdgeUpdate\Clients, the per-user key under
//   HKCU\Software\Microsoft\EdgeUpdate\Clients and the version value `pv`: Microsoft's
//   "Distribute your app and the WebView2 Runtime", section "Detect if a WebView2 Runtime is
//   already installed" (learn.microsoft.com/microsoft-edge/webview2/concepts/distribution).
// - `pv` is the installed runtime's version:
//   github.com/MicrosoftEdge/WebView2Feedback/issues/925
// - A per-machine key left with pv "0.0.0.0" while the per-user key holds the real runtime, and
//   the per-user key's `location` value beside `pv`:
//   github.com/MicrosoftEdge/WebView2Feedback/issues/2331
// - The client DLL lies at <install folder>\<version>\EBWebView\x64\EmbeddedBrowserWebView.dll:
//   a crash report in github.com/MicrosoftEdge/WebView2Feedback/issues/2310 names the module in
//   "C:\Program Files (x86)\Microsoft\EdgeWebView\Application\99.0.1150.46\EBWebView\x64";
//   the install folder ...\EdgeWebView\Application holding one folder per version:
//   github.com/MicrosoftEdge/WebView2Feedback/issues/5052

#include "platform/windows/webview2_runtime.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

namespace qv::platform::windows {
namespace {

using Version = std::array<std::uint32_t, 4>;

// Up to four dot-separated decimal numbers; missing trailing parts are zero. Anything else is not
// a version (so a value can never add path parts of its own to the DLL's path).
std::optional<Version> parse_version(std::string_view text) {
  Version version{};
  std::size_t part = 0;
  while (true) {
    if (part == version.size()) return std::nullopt;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(begin, end, version[part]);
    if (error != std::errc() || stop == begin) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(stop - begin));
    ++part;
    if (text.empty()) return version;
    if (text.front() != '.') return std::nullopt;
    text.remove_prefix(1);
  }
}

struct Registration {
  std::string_view name;
  RegistryHive hive;
  std::string_view key;
};

constexpr std::array kRegistrations{
    Registration{"per machine", RegistryHive::local_machine, kWebView2MachineClientKey},
    Registration{"per user", RegistryHive::current_user, kWebView2UserClientKey},
};

struct Candidate {
  Version version;
  WebView2Runtime runtime;
};

// The text of a REG_SZ value; nullopt with `problem` set when it is absent or unusable.
std::optional<std::string> text_value(Registry& registry, const Registration& where,
                                      std::string_view name, std::string& problem) {
  auto value = registry.read(where.hive, where.key, name);
  if (!value) {
    problem = "value " + std::string(name) + " unreadable (" + value.error() + ")";
    return std::nullopt;
  }
  if (!*value) {
    problem = "no value " + std::string(name);
    return std::nullopt;
  }
  if ((*value)->type != RegistryType::text && (*value)->type != RegistryType::expandable_text) {
    problem = "value " + std::string(name) + " is not text";
    return std::nullopt;
  }
  return (*value)->text;
}

// The usable runtime a registration names; nullopt with `problem` set when there is none, and
// with `problem` empty when nothing is registered there at all.
std::optional<Candidate> candidate_at(Registry& registry, FileSystem& files,
                                      const Registration& where, std::string& problem) {
  auto version_text = text_value(registry, where, "pv", problem);
  if (!version_text) {
    // No pv (and no key): nothing registered here, which is not worth reporting on its own.
    if (problem == "no value pv") problem.clear();
    return std::nullopt;
  }
  auto version = parse_version(*version_text);
  if (!version) {
    problem = "version \"" + *version_text + "\" is not a version number";
    return std::nullopt;
  }
  if (*version == Version{}) {
    problem = "version 0.0.0.0 (not installed)";
    return std::nullopt;
  }
  auto location_text = text_value(registry, where, "location", problem);
  if (!location_text) return std::nullopt;
  const std::filesystem::path location = path_from_utf8(*location_text);
  if (!location.is_absolute()) {
    problem = "install folder \"" + *location_text + "\" is not an absolute path";
    return std::nullopt;
  }
  std::filesystem::path dll =
      location / path_from_utf8(*version_text) / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll";
  auto kind = files.entry_kind(dll, true);
  if (!kind) {
    problem = "client DLL " + display_path(dll) + " unreadable (" + kind.error().text + ")";
    return std::nullopt;
  }
  if (*kind != EntryKind::regular_file) {
    problem = "client DLL missing: " + display_path(dll);
    return std::nullopt;
  }
  return Candidate{*version, WebView2Runtime{std::move(dll), std::move(*version_text)}};
}

}  // namespace

std::expected<WebView2Runtime, std::string> find_webview2_runtime(Registry& registry,
                                                                  FileSystem& files) {
  std::optional<Candidate> best;
  std::vector<std::string> problems;
  for (const Registration& where : kRegistrations) {
    std::string problem;
    auto candidate = candidate_at(registry, files, where, problem);
    if (!candidate) {
      if (!problem.empty()) problems.push_back(std::string(where.name) + ": " + problem);
      continue;
    }
    // Strictly newer only: on a tie the earlier (per-machine) registration stays.
    if (!best || candidate->version > best->version) best = std::move(candidate);
  }
  if (best) return std::move(best->runtime);
  if (problems.empty()) {
    return std::unexpected(
        "the Microsoft Edge WebView2 Runtime is not installed (no registration per machine or "
        "per user)");
  }
  std::string reason = "no usable Microsoft Edge WebView2 Runtime";
  for (std::size_t i = 0; i < problems.size(); ++i) reason += (i == 0 ? ": " : "; ") + problems[i];
  return std::unexpected(reason);
}

}  // namespace qv::platform::windows
