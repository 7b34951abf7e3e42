// Finding the WebView2 Runtime through its registrations in the real registry of the Wine prefix,
// with dummy client DLLs in a scratch folder: which registration wins, and why none does.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/registry.h"
#include "platform/windows/webview2_runtime.h"
#include "platform/windows/wide_text.h"
#include "windows_test_support.h"

namespace qv {
namespace {

using platform::RegistryHive;
using platform::windows::find_webview2_runtime;
using platform::windows::from_wide;
using platform::windows::kWebView2MachineClientKey;
using platform::windows::kWebView2UserClientKey;
using platform::windows::to_wide;

HKEY root_of(RegistryHive hive) {
  return hive == RegistryHive::current_user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

std::string_view key_of(RegistryHive hive) {
  return hive == RegistryHive::current_user ? kWebView2UserClientKey : kWebView2MachineClientKey;
}

void forget_registrations() {
  for (auto hive : {RegistryHive::local_machine, RegistryHive::current_user}) {
    ::RegDeleteTreeW(root_of(hive), to_wide(key_of(hive)).c_str());
  }
}

// One registration as the runtime's installer leaves it; a field left unset is not written.
struct Registration {
  RegistryHive hive = RegistryHive::local_machine;
  std::optional<std::string> version;
  bool with_location = true;
  bool with_dll = true;
};

struct Case {
  std::string name;
  std::vector<Registration> registrations;
  // Expected winner: its hive and version; unset when no runtime is usable.
  std::optional<RegistryHive> winner;
  std::string winner_version;
  // Texts the reason must hold when nothing is usable.
  std::vector<std::string> reason_holds;
};

class WebView2RuntimeTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { forget_registrations(); }
  void TearDown() override { forget_registrations(); }

  // Each hive gets its own install folder, as per-machine and per-user installs do.
  std::filesystem::path install_folder(RegistryHive hive) const {
    return scratch_.path() / (hive == RegistryHive::current_user ? L"user" : L"machine");
  }
  std::filesystem::path dll_of(RegistryHive hive, const std::string& version) const {
    return install_folder(hive) / to_wide(version) / L"EBWebView" / L"x64" /
           L"EmbeddedBrowserWebView.dll";
  }

  void lay_out(const Registration& registration) {
    auto& registry = platform::system_registry();
    const auto key = key_of(registration.hive);
    // The updater writes a name beside the values we read; it must not confuse the reader.
    ASSERT_TRUE(
        registry.write_text(registration.hive, key, "name", "Microsoft Edge WebView2 Runtime"));
    if (registration.version) {
      ASSERT_TRUE(registry.write_text(registration.hive, key, "pv", *registration.version));
    }
    if (registration.with_location) {
      ASSERT_TRUE(registry.write_text(registration.hive, key, "location",
                                      from_wide(install_folder(registration.hive).wstring())));
    }
    if (registration.with_dll && registration.version) {
      const auto dll = dll_of(registration.hive, *registration.version);
      std::filesystem::create_directories(dll.parent_path());
      ASSERT_TRUE(platform::system_file_system().write_file(dll, "MZ", platform::FileAccess::keep));
    }
  }

  windows_test::ScratchFolder scratch_;
};

TEST_P(WebView2RuntimeTest, ChoosesTheNewestUsableRegistration) {
  const Case& c = GetParam();
  for (const auto& registration : c.registrations) lay_out(registration);

  auto found = find_webview2_runtime(platform::system_registry(), platform::system_file_system());

  if (c.winner) {
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(found->version, c.winner_version);
    EXPECT_EQ(found->client_dll, dll_of(*c.winner, c.winner_version));
  } else {
    ASSERT_FALSE(found) << "found " << from_wide(found->client_dll.wstring());
    for (const auto& text : c.reason_holds) {
      EXPECT_NE(found.error().find(text), std::string::npos)
          << "reason: " << found.error() << "\nmissing: " << text;
    }
  }
}

constexpr auto kMachine = RegistryHive::local_machine;
constexpr auto kUser = RegistryHive::current_user;

INSTANTIATE_TEST_SUITE_P(
    Registrations, WebView2RuntimeTest,
    ::testing::Values(
        Case{"NothingRegistered", {}, std::nullopt, "", {"not installed"}},
        Case{"PerMachineOnly", {{kMachine, "120.0.2210.91"}}, kMachine, "120.0.2210.91", {}},
        Case{"PerUserOnly", {{kUser, "120.0.2210.91"}}, kUser, "120.0.2210.91", {}},
        // Compared as numbers: "99" sorts after "100" as text.
        Case{"NewerPerUserWinsByNumber",
             {{kMachine, "99.0.1150.46"}, {kUser, "100.0.1185.29"}},
             kUser,
             "100.0.1185.29",
             {}},
        Case{"NewerPerMachineWins",
             {{kMachine, "120.0.2210.91"}, {kUser, "120.0.2210.9"}},
             kMachine,
             "120.0.2210.91",
             {}},
        Case{"SameVersionPrefersPerMachine",
             {{kMachine, "120.0.2210.91"}, {kUser, "120.0.2210.91"}},
             kMachine,
             "120.0.2210.91",
             {}},
        // An updater can leave pv 0.0.0.0 behind while the real runtime is per user.
        Case{"ZeroVersionIsNotInstalled",
             {{kMachine, "0.0.0.0"}, {kUser, "100.0.1185.29"}},
             kUser,
             "100.0.1185.29",
             {}},
        Case{"NewestWithoutItsDllGivesWayToAnOlderOne",
             {{kMachine, "121.0.2277.83", true, false}, {kUser, "120.0.2210.91"}},
             kUser,
             "120.0.2210.91",
             {}},
        Case{"NoDllAnywhere",
             {{kMachine, "121.0.2277.83", true, false}, {kUser, "0.0.0.0"}},
             std::nullopt,
             "",
             {"per machine: client DLL missing:",
              "121.0.2277.83\\EBWebView\\x64\\EmbeddedBrowserWebView.dll",
              "per user: version 0.0.0.0"}},
        Case{"NoLocation",
             {{kUser, "120.0.2210.91", false, false}},
             std::nullopt,
             "",
             {"per user: no value location"}},
        // A version that is not four numbers never becomes part of a path, even when a DLL lies
        // where it points.
        Case{"VersionThatIsAPath",
             {{kUser, "..\\elsewhere"}, {kMachine, "120.0.2210.91.7"}},
             std::nullopt,
             "",
             {"per user: version \"..\\elsewhere\" is not a version number",
              "per machine: version \"120.0.2210.91.7\" is not a version number"}},
        Case{"RegisteredWithoutVersion",
             {{kUser, std::nullopt}},
             std::nullopt,
             "",
             {"not installed"}}),
    [](const auto& info) { return info.param.name; });

// A version stored as a number is unreadable, not a crash or a match; the other hive still counts.
TEST(WebView2RuntimeValues, VersionStoredAsNumberIsSkipped) {
  forget_registrations();
  HKEY key = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, to_wide(kWebView2UserClientKey).c_str(), 0,
                              nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD number = 120;
  ASSERT_EQ(::RegSetValueExW(key, L"pv", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                             sizeof number),
            ERROR_SUCCESS);
  ::RegCloseKey(key);

  auto found = find_webview2_runtime(platform::system_registry(), platform::system_file_system());
  forget_registrations();

  ASSERT_FALSE(found);
  EXPECT_NE(found.error().find("per user: value pv is not text"), std::string::npos)
      << found.error();
}

}  // namespace
}  // namespace qv
