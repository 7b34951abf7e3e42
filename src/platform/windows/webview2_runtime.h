#pragma once
// Finding the installed Microsoft Edge WebView2 Runtime (the Evergreen runtime) without
// Microsoft's loader DLL: its client registrations in the registry, and the client DLL the newest
// usable one points at.

#include <expected>
#include <filesystem>
#include <string>

#include "platform/file_system.h"
#include "platform/registry.h"

namespace qv::platform::windows {

struct WebView2Runtime {
  // <location>\<version>\EBWebView\x64\EmbeddedBrowserWebView.dll
  std::filesystem::path client_dll;
  // The registered version, as the registry holds it ("120.0.2210.91").
  std::string version;
};

// The runtime's registrations: per machine (the registry's 32-bit view, where the runtime's
// updater writes) and per user.
inline constexpr std::string_view kWebView2MachineClientKey =
    "SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\"
    "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
inline constexpr std::string_view kWebView2UserClientKey =
    "Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// The newest registration whose version is a real one (four numbers, not 0.0.0.0) and whose
// client DLL exists; on a tie the per-machine one. Otherwise the reason, naming what was wrong
// with each registration that exists.
std::expected<WebView2Runtime, std::string> find_webview2_runtime(Registry& registry,
                                                                  FileSystem& files);

}  // namespace qv::platform::windows
