// Finding the WebView2 Runtime as installs register it, in the real registry of the Wine prefix,
// with our fake runtime copied into each install's version folder: which install wins, why none
// does, and that the window opens with every one that wins.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/registry.h"
#include "platform/windows/webview2_runtime.h"
#include "platform/windows/wide_text.h"
#include "window_run.h"
#include "windows_test_support.h"

namespace qv {
namespace {

using platform::RegistryHive;
using platform::windows::find_webview2_runtime;
using platform::windows::from_wide;
using platform::windows::kWebView2Channels;
using platform::windows::to_wide;
using platform::windows::webview2_client_state_key;
using platform::windows::webview2_clients_key;
using platform::windows::WebView2Problem;
using platform::windows::WebView2Search;

constexpr auto kMachine = RegistryHive::local_machine;
constexpr auto kUser = RegistryHive::current_user;
constexpr int kStable = 0;
constexpr int kBeta = 1;

HKEY root_of(RegistryHive hive) {
  return hive == kUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

void forget_registrations() {
  for (auto hive : {kMachine, kUser}) {
    for (const auto& channel : kWebView2Channels) {
      ::RegDeleteTreeW(root_of(hive), to_wide(webview2_client_state_key(hive, channel)).c_str());
      ::RegDeleteTreeW(root_of(hive), to_wide(webview2_clients_key(hive, channel)).c_str());
    }
  }
}

// One install as an updater leaves it. Its version folder is
// <scratch>\<machine|user>\<channel>\<version>; what is written is chosen field by field.
struct Install {
  RegistryHive hive = kMachine;
  int channel = kStable;
  std::string version = "120.0.2210.91";
  bool client_state = true;  // ClientState: EBWebView = the version folder
  bool pv = true;            // Clients: pv
  bool location = false;     // Clients: location = the folder of version folders
  bool files = true;         // the runtime's files in the version folder
  std::optional<std::string> pv_value = std::nullopt;  // pv other than the version
};

struct Case {
  std::string name;
  std::vector<Install> installs;
  // WEBVIEW2_BROWSER_EXECUTABLE_FOLDER, relative to the scratch folder (the "executable's").
  std::optional<std::string> fixed_folder = std::nullopt;
  bool fixed_files = true;
  // The install that wins (its index), -1 for the fixed-version folder, unset for none.
  std::optional<int> winner = std::nullopt;
  WebView2Problem problem = WebView2Problem::missing;
  // Texts the reason must hold when nothing is usable.
  std::vector<std::string> reason_holds = {};
};

class WebView2RuntimeTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { forget_registrations(); }
  void TearDown() override { forget_registrations(); }

  std::filesystem::path levels_folder(const Install& install) const {
    return scratch_.path() / (install.hive == kUser ? L"user" : L"machine") /
           to_wide(kWebView2Channels[install.channel].name);
  }
  std::filesystem::path version_folder(const Install& install) const {
    return levels_folder(install) / to_wide(install.version);
  }
  static std::filesystem::path dll_in(const std::filesystem::path& folder) {
    return folder / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll";
  }
  static void copy_runtime_to(const std::filesystem::path& folder) {
    std::filesystem::create_directories(dll_in(folder).parent_path());
    std::filesystem::copy_file(windows_test::fake_runtime(), dll_in(folder));
  }

  void lay_out(const Install& install) {
    auto& registry = platform::system_registry();
    const auto& channel = kWebView2Channels[install.channel];
    const std::string state = webview2_client_state_key(install.hive, channel);
    const std::string clients = webview2_clients_key(install.hive, channel);
    // The updater writes a name beside the values we read; it must not confuse the reader.
    ASSERT_TRUE(registry.write_text(install.hive, clients, "name", "Microsoft Edge WebView2"));
    if (install.client_state) {
      ASSERT_TRUE(registry.write_text(install.hive, state, "EBWebView",
                                      from_wide(version_folder(install).wstring())));
    }
    if (install.pv) {
      ASSERT_TRUE(registry.write_text(install.hive, clients, "pv",
                                      install.pv_value.value_or(install.version)));
    }
    if (install.location) {
      ASSERT_TRUE(registry.write_text(install.hive, clients, "location",
                                      from_wide(levels_folder(install).wstring())));
    }
    if (install.files) copy_runtime_to(version_folder(install));
  }

  windows_test::ScratchFolder scratch_;
};

TEST_P(WebView2RuntimeTest, FindsTheRuntimeAsTheLoadersDoAndTheWindowOpensWithIt) {
  const Case& c = GetParam();
  for (const auto& install : c.installs) lay_out(install);
  WebView2Search search;
  search.executable_folder = scratch_.path();
  if (c.fixed_folder) {
    search.fixed_version_folder = c.fixed_folder;
    if (c.fixed_files) copy_runtime_to(scratch_.path() / to_wide(*c.fixed_folder));
  }

  auto found =
      find_webview2_runtime(platform::system_registry(), platform::system_file_system(), search);

  if (!c.winner) {
    ASSERT_FALSE(found) << "found " << from_wide(found->client_dll.wstring());
    EXPECT_EQ(found.error().problem, c.problem) << found.error().reason;
    for (const auto& text : c.reason_holds) {
      EXPECT_NE(found.error().reason.find(text), std::string::npos)
          << "reason: " << found.error().reason << "\nmissing: " << text;
    }
    return;
  }
  ASSERT_TRUE(found) << found.error().reason;
  if (*c.winner < 0) {
    EXPECT_TRUE(found->fixed_version);
    EXPECT_EQ(found->client_dll, dll_in(scratch_.path() / to_wide(*c.fixed_folder)));
  } else {
    const Install& winner = c.installs[static_cast<std::size_t>(*c.winner)];
    EXPECT_FALSE(found->fixed_version);
    EXPECT_EQ(found->version, winner.version);
    EXPECT_EQ(found->client_dll, dll_in(version_folder(winner)));
  }

  // The window opens with what was found, told which kind of runtime it is.
  windows_test::ScratchFolder profile;
  const auto run = windows_test::run_window(
      shell::WebView2WindowOptions{found->client_dll, found->fixed_version, {}}, profile);
  ASSERT_TRUE(run.result.has_value()) << run.result.error();
  EXPECT_EQ(*run.result, 0);
  EXPECT_EQ(
      run.journal.of("environment"),
      std::vector<std::string>{"flag=1 kind=" + std::string(found->fixed_version ? "1" : "0") +
                               " options=null user-data=" + run.user_data});
  EXPECT_EQ(run.journal.of("navigate"),
            std::vector<std::string>{"https://quorvane-setup.invalid/index.html"});
}

INSTANTIATE_TEST_SUITE_P(
    Installs, WebView2RuntimeTest,
    ::testing::Values(
        // A per-machine install as the updater registers it (WebView2Feedback 5052): the version
        // folder in ClientState, Clients with pv and no location.
        Case{.name = "PerMachineAsInstalled", .installs = {{.hive = kMachine}}, .winner = 0},
        Case{.name = "PerUserOnly", .installs = {{.hive = kUser, .location = true}}, .winner = 0},
        // pv 0.0.0.0 left per machine while the runtime is per user (WebView2Feedback 2331).
        Case{.name = "ZeroPerMachineBesideARealPerUserInstall",
             .installs =
                 {{.hive = kMachine, .client_state = false, .files = false, .pv_value = "0.0.0.0"},
                  {.hive = kUser, .version = "119.0.2151.58", .location = true}},
             .winner = 1},
        Case{.name = "BetaChannelOnly",
             .installs = {{.hive = kUser, .channel = kBeta, .version = "121.0.2277.4"}},
             .winner = 0},
        // The first usable wins, not the newest: machine before user, stable before Beta.
        Case{.name = "PerMachineBeforeANewerPerUser",
             .installs = {{.hive = kMachine, .version = "110.0.1587.41"},
                          {.hive = kUser, .version = "120.0.2210.91"}},
             .winner = 0},
        Case{.name = "StableBeforeANewerBeta",
             .installs = {{.hive = kMachine, .channel = kBeta, .version = "121.0.2277.4"},
                          {.hive = kUser, .version = "110.0.1587.41"}},
             .winner = 1},
        // Older registrations without ClientState: Clients' pv and location.
        Case{.name = "ClientsWithLocationOnly",
             .installs = {{.hive = kMachine, .client_state = false, .location = true}},
             .winner = 0},
        Case{.name = "RegisteredButItsFilesGoneGivesWay",
             .installs = {{.hive = kMachine, .files = false}, {.hive = kUser}},
             .winner = 1},
        // A fixed-version runtime named by the variable, beside the executable, overrides the
        // installs.
        Case{.name = "FixedVersionFolderOverrides",
             .installs = {{.hive = kMachine}},
             .fixed_folder = "WebView2 Fixed",
             .winner = -1},
        Case{.name = "FixedVersionFolderWithoutTheRuntime",
             .installs = {{.hive = kMachine}},
             .fixed_folder = "WebView2 Fixed",
             .fixed_files = false,
             .reason_holds = {"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER: client DLL missing:",
                              "WebView2 Fixed\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"}},
        Case{.name = "FixedVersionFolderInsideEdge",
             .fixed_folder = "Edge\\Application\\120.0.2210.91",
             .reason_holds = {"names a Microsoft Edge browser folder"}},
        Case{.name = "TooOld",
             .installs = {{.hive = kMachine, .version = "85.0.564.44"}},
             .problem = WebView2Problem::outdated,
             .reason_holds = {"too old", "per machine, stable: version 85.0.564.44 is too old",
                              "86.0.616.0"}},
        Case{.name = "NothingAtAll", .reason_holds = {"not installed"}},
        // The shape the app used to need: pv without a location and no ClientState says where
        // nothing is.
        Case{.name = "VersionWithoutAFolder",
             .installs = {{.hive = kMachine, .client_state = false, .files = false}},
             .reason_holds = {"per machine, stable: no value location"}},
        // A version that is not a version never becomes part of a path.
        Case{.name = "VersionThatIsAPath",
             .installs = {{.hive = kUser,
                           .client_state = false,
                           .location = true,
                           .files = false,
                           .pv_value = "..\\elsewhere"},
                          {.hive = kMachine, .version = "latest", .pv = false}},
             .reason_holds = {"per user, stable: version \"..\\elsewhere\" is not a version",
                              "per machine, stable: version \"latest\" is not a version"}}),
    [](const auto& info) { return info.param.name; });

// A value of another type is unreadable, not a crash or a match.
TEST(WebView2RuntimeValues, AFolderStoredAsNumberIsSkipped) {
  forget_registrations();
  const std::wstring key = to_wide(webview2_client_state_key(kUser, kWebView2Channels[kStable]));
  const DWORD number = 120;
  ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"EBWebView", REG_DWORD, &number,
                              sizeof number),
            ERROR_SUCCESS);

  auto found =
      find_webview2_runtime(platform::system_registry(), platform::system_file_system(), {});
  forget_registrations();

  ASSERT_FALSE(found);
  EXPECT_NE(found.error().reason.find("per user, stable: value EBWebView is not text"),
            std::string::npos)
      << found.error().reason;
}

}  // namespace
}  // namespace qv
