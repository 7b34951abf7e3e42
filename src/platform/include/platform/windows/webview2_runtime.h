#pragma once
// Finding the Microsoft Edge WebView2 Runtime without Microsoft's loader DLL, in the order the
// loaders search: a fixed-version runtime named by WEBVIEW2_BROWSER_EXECUTABLE_FOLDER first;
// otherwise the installed runtimes' registrations, channel by channel (the stable runtime, then
// Beta, Dev and Canary), per machine before per user, the first usable one winning.

#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/registry.h"

namespace qv::platform::windows {

struct WebView2Runtime {
  // <version folder>\EBWebView\x64\EmbeddedBrowserWebView.dll
  std::filesystem::path client_dll;
  // The version as registered ("120.0.2210.91"); empty for a fixed-version runtime, whose folder
  // need not be named after its version.
  std::string version;
  // Where it was found: "per machine, stable", "per user, Beta",
  // "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER".
  std::string source;
  // A fixed-version runtime is started as one (the client DLL is told so).
  bool fixed_version = false;
};

enum class WebView2Problem {
  missing,   // nothing usable: not installed, or its files are gone
  outdated,  // installed, but older than every interface the window uses
};

struct WebView2Unavailable {
  WebView2Problem problem = WebView2Problem::missing;
  std::string reason;
};

// What the search depends on besides the registry and the files.
struct WebView2Search {
  // The value of WEBVIEW2_BROWSER_EXECUTABLE_FOLDER; unset or empty means "search the installs".
  std::optional<std::string> fixed_version_folder;
  // The executable's folder: a relative fixed-version folder is beside the executable.
  std::filesystem::path executable_folder;
};

// The oldest runtime with every interface the window needs: all of them are in WebView2 SDK
// 1.0.622.22, whose release notes ask for runtime 86.0.616.0 or newer.
inline constexpr std::array<unsigned, 4> kWebView2MinimumVersion{86, 0, 616, 0};
inline constexpr std::string_view kWebView2MinimumVersionText = "86.0.616.0";

struct WebView2Channel {
  std::string_view name;
  std::string_view guid;
};

// The channels in Microsoft's default search order, with the client ids the loaders list.
inline constexpr std::array<WebView2Channel, 4> kWebView2Channels{{
    {"stable", "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"},
    {"Beta", "{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}"},
    {"Dev", "{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}"},
    {"Canary", "{65C35B14-6C1D-4122-AC46-7148CC9D6497}"},
}};

// The updater's keys for one channel. Per machine they are in the registry's 32-bit view, where
// the updater (a 32-bit program) writes; this 64-bit program reads that view under WOW6432Node.
// `ClientState` holds `EBWebView`, the version folder; `Clients` holds `pv` and, on some
// installs, `location` (the folder of version folders).
std::string webview2_client_state_key(RegistryHive hive, const WebView2Channel& channel);
std::string webview2_clients_key(RegistryHive hive, const WebView2Channel& channel);

std::expected<WebView2Runtime, WebView2Unavailable> find_webview2_runtime(
    Registry& registry, FileSystem& files, const WebView2Search& search);

}  // namespace qv::platform::windows
