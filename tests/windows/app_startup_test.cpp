// The app's start-up with a fake runtime finder, window and dialog: what the window is given, and
// what the user is told (error stream and dialog) when it cannot open.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "brand/brand_profile.h"
#include "platform/windows/wide_text.h"
#include "shell/windows/app_startup.h"

namespace qv {
namespace {

using platform::windows::to_wide;
using platform::windows::WebView2Problem;
using platform::windows::WebView2Runtime;
using platform::windows::WebView2Unavailable;

// Sets (or, with nullopt, removes) a variable of this process for one test.
class ScopedVariable {
 public:
  ScopedVariable(const wchar_t* name, std::optional<std::wstring> value) : name_(name) {
    wchar_t buffer[32768];
    const DWORD size = ::GetEnvironmentVariableW(name, buffer, 32768);
    if (size > 0 && size < 32768) saved_ = std::wstring(buffer, size);
    ::SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
  }
  ~ScopedVariable() { ::SetEnvironmentVariableW(name_, saved_ ? saved_->c_str() : nullptr); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const wchar_t* name_;
  std::optional<std::wstring> saved_;
};

const WebView2Runtime kRuntime{
    L"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\120.0.2210.91\\EBWebView\\x64"
    L"\\EmbeddedBrowserWebView.dll",
    "120.0.2210.91", "per machine, stable"};

// Everything the start-up did through its services.
struct Recorded {
  std::vector<shell::WebView2WindowOptions> windows;
  std::string error_stream;
  std::vector<shell::StartupNotice> notices;
};

struct Fakes {
  std::expected<WebView2Runtime, WebView2Unavailable> runtime = kRuntime;
  std::expected<int, std::string> window_outcome = 0;
};

int start(const Fakes& fakes, Recorded& recorded) {
  shell::StartupServices services;
  services.find_runtime = [&] { return fakes.runtime; };
  services.run_window = [&](const shell::WebView2WindowOptions& options) {
    recorded.windows.push_back(options);
    return fakes.window_outcome;
  };
  services.write_error = [&](std::string_view line) { recorded.error_stream += line; };
  services.show_notice = [&](const shell::StartupNotice& notice) {
    recorded.notices.push_back(notice);
  };
  return shell::run_app(BrandProfile::compiled_in(), services);
}

TEST(AppStartup, OpensTheWindowWithTheRuntimeAndAProfileInLocalAppData) {
  ScopedVariable local(L"LOCALAPPDATA", L"C:\\users\\ana\\AppData\\Local");
  for (int status : {0, 3}) {
    Recorded recorded;
    EXPECT_EQ(start({.window_outcome = status}, recorded), status);
    ASSERT_EQ(recorded.windows.size(), 1u);
    EXPECT_EQ(recorded.windows[0].client_dll, kRuntime.client_dll);
    EXPECT_FALSE(recorded.windows[0].fixed_version_runtime);
    EXPECT_EQ(recorded.windows[0].user_data_folder.wstring(),
              L"C:\\users\\ana\\AppData\\Local\\Quorvane Setup\\WebView2");
    EXPECT_EQ(recorded.error_stream, "");
    EXPECT_TRUE(recorded.notices.empty());
  }
}

// A fixed-version runtime is started as one.
TEST(AppStartup, AFixedVersionRuntimeIsStartedAsOne) {
  WebView2Runtime fixed{L"D:\\WebView2\\EBWebView\\x64\\EmbeddedBrowserWebView.dll", "",
                        "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", true};
  Recorded recorded;
  EXPECT_EQ(start({.runtime = fixed}, recorded), 0);
  ASSERT_EQ(recorded.windows.size(), 1u);
  EXPECT_EQ(recorded.windows[0].client_dll, fixed.client_dll);
  EXPECT_TRUE(recorded.windows[0].fixed_version_runtime);
}

// LOCALAPPDATA unset or empty: the profile's usual place under the user's folder, still never
// beside the executable.
TEST(AppStartup, WithoutLocalAppDataTheProfileGoesUnderTheUsersFolder) {
  ScopedVariable profile(L"USERPROFILE", L"C:\\users\\ana");
  for (std::optional<std::wstring> local :
       {std::optional<std::wstring>{}, std::optional<std::wstring>{L""}}) {
    ScopedVariable unset(L"LOCALAPPDATA", local);
    Recorded recorded;
    EXPECT_EQ(start({}, recorded), 0);
    ASSERT_EQ(recorded.windows.size(), 1u);
    EXPECT_EQ(recorded.windows[0].user_data_folder, std::filesystem::path(L"C:\\users\\ana") /
                                                        L"AppData/Local" / L"Quorvane Setup" /
                                                        L"WebView2");
  }
}

struct FailureCase {
  std::string name;
  Fakes fakes;
  bool without_user_folders = false;
  std::string error_line;
  // Words the dialog's text must hold.
  std::vector<std::string> notice_holds;
  bool offers_download = true;
  bool window_tried = false;
};

class AppStartupFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(AppStartupFailure, SaysWhyOnTheErrorStreamAndInADialogAndAnswersOne) {
  const FailureCase& c = GetParam();
  std::optional<ScopedVariable> profile, home, local;
  if (c.without_user_folders) {
    profile.emplace(L"USERPROFILE", std::nullopt);
    home.emplace(L"HOME", std::nullopt);
    local.emplace(L"LOCALAPPDATA", std::nullopt);
  }
  Recorded recorded;

  EXPECT_EQ(start(c.fakes, recorded), 1);

  EXPECT_EQ(recorded.error_stream, c.error_line);
  EXPECT_EQ(recorded.windows.size(), c.window_tried ? 1u : 0u);
  ASSERT_EQ(recorded.notices.size(), 1u);
  const auto& notice = recorded.notices[0];
  EXPECT_EQ(notice.title, "Quorvane Setup");
  EXPECT_EQ(notice.offer_download, c.offers_download);
  for (const auto& words : c.notice_holds) {
    EXPECT_NE(notice.message.find(words), std::string::npos)
        << "message: " << notice.message << "\nmissing: " << words;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, AppStartupFailure,
    ::testing::Values(
        FailureCase{"NoRuntime",
                    {.runtime = std::unexpected(WebView2Unavailable{
                         WebView2Problem::missing,
                         "the Microsoft Edge WebView2 Runtime is not installed"})},
                    false,
                    "error while running Quorvane Setup: the Microsoft Edge WebView2 Runtime is "
                    "not installed\n",
                    {"Para abrir o Quorvane Setup, falta um componente gratuito da Microsoft",
                     "Microsoft Edge WebView2 Runtime",
                     "Quer abrir a página de download da Microsoft agora?"}},
        // Too old: the same download page, and the user is told to update rather than install.
        FailureCase{"OutdatedRuntime",
                    {.runtime = std::unexpected(WebView2Unavailable{
                         WebView2Problem::outdated,
                         "the Microsoft Edge WebView2 Runtime is too old: per machine, stable: "
                         "version 85.0.564.44 is too old (this app needs 86.0.616.0 or newer)"})},
                    false,
                    "error while running Quorvane Setup: the Microsoft Edge WebView2 Runtime is "
                    "too old: per machine, stable: version 85.0.564.44 is too old (this app needs "
                    "86.0.616.0 or newer)\n",
                    {"O Microsoft Edge WebView2 Runtime deste computador é antigo demais",
                     "Depois de atualizar, abra o Quorvane Setup de novo."}},
        FailureCase{
            "WindowDoesNotStart",
            {.window_outcome = std::unexpected(std::string("the client DLL did not load"))},
            false,
            "error while running Quorvane Setup: the client DLL did not load\n",
            {"Não consegui abrir a janela do Quorvane Setup", "Microsoft Edge WebView2 Runtime",
             "Quer abrir a página de download da Microsoft agora?"},
            true,
            true},
        FailureCase{"NoUserFolder",
                    {},
                    true,
                    "error while running Quorvane Setup: no user profile folder (USERPROFILE "
                    "and HOME are unset)\n",
                    {"Não consegui abrir o Quorvane Setup"},
                    false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qv
