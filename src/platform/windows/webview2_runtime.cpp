// Where the facts below come from (Microsoft publishes no reference for the client DLL or the
// updater's keys; docs/windows.md lists the same sources):
// - Search order (a fixed-version folder, else installs "first at the machine level, and then
//   per user", channels stable, Beta, Dev, Canary, the first found winning):
//   CreateCoreWebView2EnvironmentWithOptions in Microsoft's WebView2 IDL reference and
//   ICoreWebView2EnvironmentOptions7::put_ChannelSearchKind.
// - ClientState\{channel} value EBWebView (read in the 32-bit view) as the version folder, the
//   client DLL at <folder>\EBWebView\x64\EmbeddedBrowserWebView.dll, the four channel ids,
//   WEBVIEW2_BROWSER_EXECUTABLE_FOLDER overriding the search, the minimum 86.0.616.0, and one
//   retry of environment creation: the open loaders github.com/jchv/OpenWebView2Loader and
//   webview/webview's built-in loader (core/include/webview/detail/platform/windows/webview2/
//   loader.hh).
// - Clients\{channel} with pv and location, pv 0.0.0.0 meaning not installed: Microsoft's
//   "Distribute your app and the WebView2 Runtime" and WebView2Feedback issues 925 and 2331;
//   a per-machine install with ClientState EBWebView and Clients pv only: WebView2Feedback 5052.

#include "platform/windows/webview2_runtime.h"

#include <charconv>
#include <cstdint>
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

std::filesystem::path client_dll_in(const std::filesystem::path& version_folder) {
  return version_folder / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll";
}

struct Level {
  std::string_view name;
  RegistryHive hive;
};

// Per machine first, then per user.
constexpr std::array kLevels{
    Level{"per machine", RegistryHive::local_machine},
    Level{"per user", RegistryHive::current_user},
};

std::string updater_key(RegistryHive hive, std::string_view kind, const WebView2Channel& channel) {
  const std::string_view root = hive == RegistryHive::local_machine
                                    ? "SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\"
                                    : "Software\\Microsoft\\EdgeUpdate\\";
  return std::string(root) + std::string(kind) + "\\" + std::string(channel.guid);
}

// What one registration gave: a runtime, or why not (empty when nothing is registered there).
struct Outcome {
  std::optional<WebView2Runtime> runtime;
  std::string problem;
  bool outdated = false;
};

// The text of a value; nullopt when absent, with `problem` set when present but unusable.
std::optional<std::string> text_value(Registry& registry, RegistryHive hive, const std::string& key,
                                      std::string_view name, std::string& problem) {
  auto value = registry.read(hive, key, name);
  if (!value) {
    problem = "value " + std::string(name) + " unreadable (" + value.error() + ")";
    return std::nullopt;
  }
  if (!*value) return std::nullopt;
  if ((*value)->type != RegistryType::text && (*value)->type != RegistryType::expandable_text) {
    problem = "value " + std::string(name) + " is not text";
    return std::nullopt;
  }
  return (*value)->text;
}

// A version folder and its version text, checked the same way wherever they came from.
Outcome check_install(FileSystem& files, const std::filesystem::path& folder,
                      const std::string& version_text, std::string source) {
  Outcome out;
  auto version = parse_version(version_text);
  if (!version) {
    out.problem = "version \"" + version_text + "\" is not a version number";
    return out;
  }
  if (*version == Version{}) {
    out.problem = "version 0.0.0.0 (not installed)";
    return out;
  }
  const Version minimum{kWebView2MinimumVersion[0], kWebView2MinimumVersion[1],
                        kWebView2MinimumVersion[2], kWebView2MinimumVersion[3]};
  std::filesystem::path dll = client_dll_in(folder);
  auto kind = files.entry_kind(dll, true);
  if (!kind) {
    out.problem = "client DLL " + display_path(dll) + " unreadable (" + kind.error().text + ")";
    return out;
  }
  if (*kind != EntryKind::regular_file) {
    out.problem = "client DLL missing: " + display_path(dll);
    return out;
  }
  // Checked after the files: a runtime that is there but old is the one worth telling the user
  // to update.
  if (*version < minimum) {
    out.problem = "version " + version_text + " is too old (this app needs " +
                  std::string(kWebView2MinimumVersionText) + " or newer)";
    out.outdated = true;
    return out;
  }
  out.runtime = WebView2Runtime{std::move(dll), version_text, std::move(source), false};
  return out;
}

// ClientState's EBWebView: the version folder itself, its last part the version.
std::optional<Outcome> from_client_state(Registry& registry, FileSystem& files, const Level& level,
                                         const WebView2Channel& channel,
                                         const std::string& source) {
  Outcome out;
  const std::string key = webview2_client_state_key(level.hive, channel);
  auto folder_text = text_value(registry, level.hive, key, "EBWebView", out.problem);
  if (!folder_text) {
    if (out.problem.empty()) return std::nullopt;
    return out;
  }
  const std::filesystem::path folder = path_from_utf8(*folder_text);
  if (!folder.is_absolute()) {
    out.problem = "install folder \"" + *folder_text + "\" is not an absolute path";
    return out;
  }
  const std::filesystem::path last =
      folder.filename().empty() ? folder.parent_path().filename() : folder.filename();
  return check_install(files, folder, display_path(last), source);
}

// Clients' pv and location: location\pv is the version folder.
std::optional<Outcome> from_clients(Registry& registry, FileSystem& files, const Level& level,
                                    const WebView2Channel& channel, const std::string& source) {
  Outcome out;
  const std::string key = webview2_clients_key(level.hive, channel);
  auto version_text = text_value(registry, level.hive, key, "pv", out.problem);
  if (!version_text) {
    if (out.problem.empty()) return std::nullopt;
    return out;
  }
  if (!parse_version(*version_text)) {
    out.problem = "version \"" + *version_text + "\" is not a version number";
    return out;
  }
  auto location_text = text_value(registry, level.hive, key, "location", out.problem);
  if (!location_text) {
    if (out.problem.empty()) {
      // pv alone says which version, not where; 0.0.0.0 says it is not installed at all.
      out.problem = parse_version(*version_text) == Version{} ? "version 0.0.0.0 (not installed)"
                                                              : "no value location";
    }
    return out;
  }
  const std::filesystem::path location = path_from_utf8(*location_text);
  if (!location.is_absolute()) {
    out.problem = "install folder \"" + *location_text + "\" is not an absolute path";
    return out;
  }
  return check_install(files, location / path_from_utf8(*version_text), *version_text, source);
}

// The fixed-version runtime a WEBVIEW2_BROWSER_EXECUTABLE_FOLDER names.
std::expected<WebView2Runtime, WebView2Unavailable> fixed_version_runtime(
    FileSystem& files, const std::string& folder_text, const std::filesystem::path& beside) {
  constexpr std::string_view kVariable = "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";
  std::filesystem::path folder = path_from_utf8(folder_text);
  if (!folder.is_absolute()) folder = beside / folder;
  // Microsoft's loader refuses a browser's own folder (ERROR_NOT_SUPPORTED): Edge itself is not a
  // WebView2 runtime.
  std::string lowered = display_path(folder);
  for (char& c : lowered) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lowered.find("\\edge\\application\\") != std::string::npos ||
      lowered.ends_with("\\edge\\application")) {
    return std::unexpected(WebView2Unavailable{
        WebView2Problem::missing, std::string(kVariable) + " names a Microsoft Edge browser " +
                                      "folder, not a WebView2 Runtime: " + display_path(folder)});
  }
  std::filesystem::path dll = client_dll_in(folder);
  auto kind = files.entry_kind(dll, true);
  if (!kind || *kind != EntryKind::regular_file) {
    return std::unexpected(
        WebView2Unavailable{WebView2Problem::missing,
                            std::string(kVariable) + ": client DLL missing: " + display_path(dll)});
  }
  return WebView2Runtime{std::move(dll), "", std::string(kVariable), true};
}

}  // namespace

std::string webview2_client_state_key(RegistryHive hive, const WebView2Channel& channel) {
  return updater_key(hive, "ClientState", channel);
}

std::string webview2_clients_key(RegistryHive hive, const WebView2Channel& channel) {
  return updater_key(hive, "Clients", channel);
}

std::expected<WebView2Runtime, WebView2Unavailable> find_webview2_runtime(
    Registry& registry, FileSystem& files, const WebView2Search& search) {
  if (search.fixed_version_folder && !search.fixed_version_folder->empty())
    return fixed_version_runtime(files, *search.fixed_version_folder, search.executable_folder);

  std::vector<std::string> problems;
  bool outdated = false;
  for (const WebView2Channel& channel : kWebView2Channels) {
    for (const Level& level : kLevels) {
      const std::string source = std::string(level.name) + ", " + std::string(channel.name);
      // ClientState first, as the loaders read it; Clients only where it says nothing usable.
      std::optional<Outcome> state = from_client_state(registry, files, level, channel, source);
      if (state && state->runtime) return std::move(*state->runtime);
      std::optional<Outcome> clients;
      if (!state || !state->outdated)
        clients = from_clients(registry, files, level, channel, source);
      if (clients && clients->runtime) return std::move(*clients->runtime);
      // One line per registration: what ClientState said, else what Clients said.
      const Outcome* told = state ? &*state : clients ? &*clients : nullptr;
      if (told == nullptr) continue;
      outdated = outdated || told->outdated;
      problems.push_back(source + ": " + told->problem);
    }
  }
  if (problems.empty()) {
    return std::unexpected(WebView2Unavailable{
        WebView2Problem::missing,
        "the Microsoft Edge WebView2 Runtime is not installed (no registration per machine or "
        "per user)"});
  }
  std::string reason = outdated ? "the Microsoft Edge WebView2 Runtime is too old"
                                : "no usable Microsoft Edge "
                                  "WebView2 Runtime";
  for (std::size_t i = 0; i < problems.size(); ++i) reason += (i == 0 ? ": " : "; ") + problems[i];
  return std::unexpected(
      WebView2Unavailable{outdated ? WebView2Problem::outdated : WebView2Problem::missing, reason});
}

}  // namespace qv::platform::windows
