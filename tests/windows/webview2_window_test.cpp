// The WebView2 window against a runtime of our own (tests/windows/fake_webview2): the real
// Win32 window under Wine, the real page files and command layer, and a fake web view that
// records what the window asks of it and plays the page's side.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/page_assets.h"
#include "core/json.h"
#include "platform/windows/webview2_runtime.h"
#include "shell/page_origin.h"
#include "shell/windows/webview2_window.h"
#include "window_run.h"
#include "windows_test_support.h"

namespace qv {
namespace {

using windows_test::fake_runtime;
using windows_test::Journal;
using windows_test::run_window;
using windows_test::ScratchFolder;
using windows_test::WindowRun;

// Computes the 64-bit FNV-1a hash as sixteen lowercase hex digits, the form compared with the
// journal's hash= field. The XOR has to come before the multiply, since the other order is a
// different hash. The product wraps modulo 2^64, which unsigned arithmetic guarantees. Empty input
// returns the starting value unchanged.
std::string fnv1a(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  // Reading the bytes as unsigned matters: where char is signed, a byte of 0x80 or above would be
  // sign-extended and flip the upper 56 bits of the hash too.
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 1099511628211ull;
  }
  // Sixteen digits and the terminator; the zero padding in the format keeps the width at sixteen
  // even for a small hash.
  char text[17];
  std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// Looks a page file up by its exact path. An unknown path records a non-fatal failure and gives an
// empty view, so the calling test goes on and compares against zero bytes.
std::string_view embedded(std::string_view path) {
  for (const EmbeddedFile& file : embedded_page_files()) {
    if (file.path == path) return file.bytes;
  }
  ADD_FAILURE() << "not a page file: " << path;
  return {};
}

// Reads the four leading numbers of a bounds entry. In "0,0,960,600 client=0,0,960,600" scanning
// stops after 600, so the client part is ignored. Numbers that cannot be read stay zero. The copy
// into a string supplies the terminator sscanf needs, which a string_view does not promise.
RECT rect_of(std::string_view text) {
  RECT rect{};
  std::sscanf(std::string(text).c_str(), "%ld,%ld,%ld,%ld", &rect.left, &rect.top, &rect.right,
              &rect.bottom);
  return rect;
}

// Scales a length given at 96 dpi, rounding to the nearest pixel: 960 at 144 dpi becomes 1440, and
// 520 at 120 dpi becomes 650.
int logical(int pixels_at_96, int dpi) {
  return MulDiv(pixels_at_96, dpi, 96);
}

// One run of the window, shared by the cases that read its journal.
class WebView2Window : public ::testing::Test {
 protected:
  // Runs once before the first case of the suite. The folder has to exist first, because the run
  // puts its journal and user data in it.
  static void SetUpTestSuite() {
    folder_ = new ScratchFolder;
    run_ = new WindowRun(run_window(fake_runtime(), *folder_));
  }
  // The journal was read into memory by the run, so deleting the folder's files here takes nothing
  // from the cases before it.
  static void TearDownTestSuite() {
    delete run_;
    delete folder_;
  }
  // A fatal failure here makes GoogleTest skip the case's body, so the cases can rely on a run
  // that ended with 0. The streamed error() is evaluated only when the assertion fails, which is
  // when the result holds an error.
  void SetUp() override {
    ASSERT_TRUE(run_->result.has_value()) << run_->result.error();
    ASSERT_EQ(*run_->result, 0);
    ASSERT_FALSE(journal().first("timeout")) << "the fake's page side did not finish";
  }
  static const Journal& journal() { return run_->journal; }
  // Takes the dpi from the controller entry: for "client=0,0,960,600 dpi=96" it skips the four
  // characters of "dpi=" and converts the rest. Without a controller entry it falls back to 96.
  static int dpi() {
    const auto controller = journal().first("controller");
    return controller ? std::stoi(controller->substr(controller->find("dpi=") + 4)) : 96;
  }
  static inline ScratchFolder* folder_ = nullptr;
  static inline WindowRun* run_ = nullptr;
};

TEST_F(WebView2Window, OpensAtItsClientSizeWithTheViewFillingIt) {
  // Comparing the whole list also proves that the environment was asked for exactly once, so this
  // run needed no retry.
  EXPECT_EQ(journal().of("environment"),
            std::vector<std::string>{"flag=1 kind=0 options=null user-data=" + run_->user_data});
  const auto controller = journal().first("controller");
  ASSERT_TRUE(controller);
  // At 96 dpi this is "0,0,960,600", at 144 dpi "0,0,1440,900".
  const std::string client =
      "0,0," + std::to_string(logical(960, dpi())) + "," + std::to_string(logical(600, dpi()));
  EXPECT_EQ(*controller, "client=" + client + " dpi=" + std::to_string(dpi()));
  // The view's bounds are the client area each time they are set.
  const auto bounds = journal().of("bounds");
  ASSERT_FALSE(bounds.empty());
  EXPECT_EQ(bounds.front(), client + " client=" + client);
  for (const std::string& set : bounds) {
    // A rectangle is written with commas and no spaces, so the first space ends the bounds. What
    // follows " client=" is the client area recorded with them, and the two halves must be the
    // same text.
    const auto space = set.find(' ');
    EXPECT_EQ(set.substr(0, space), set.substr(space + std::string(" client=").size())) << set;
  }
  EXPECT_TRUE(journal().first("focus", "0")) << "focus moved into the view";
}

// Compares the whole "name=value" text, so a setting recorded with the other value does not count.
// It looks for one matching entry, wherever in the journal it stands.
bool has_setting(const Journal& journal, std::string_view expected) {
  const auto settings = journal.of("setting");
  return std::find(settings.begin(), settings.end(), expected) != settings.end();
}

TEST_F(WebView2Window, SwitchesOffWhatASetupAppMustNotOffer) {
  // The default context menus stay on: the window filters them instead.
  for (const char* expected :
       {"IsScriptEnabled=1", "IsWebMessageEnabled=1", "AreDevToolsEnabled=0",
        "AreDefaultContextMenusEnabled=1", "IsStatusBarEnabled=0", "IsZoomControlEnabled=0",
        "AreHostObjectsAllowed=0", "AreBrowserAcceleratorKeysEnabled=0"}) {
    EXPECT_TRUE(has_setting(journal(), expected)) << expected;
  }
}

// A right-click in the key field keeps what pasting a key needs; anywhere else no menu shows
// (handled, so the runtime draws none).
TEST_F(WebView2Window, ContextMenusKeepOnlyTheEditingItemsOfAField) {
  struct Case {
    const char* where;
    const char* outcome;
  };
  const Case cases[] = {
      {"key-field", "handled=0 items=undo,redo,|,cut,copy,paste,pasteAndMatchStyle,selectAll"},
      {"key-field-selection", "handled=0 items=cut,copy,paste,pasteAndMatchStyle,selectAll"},
      // Nothing left to show: no menu rather than an empty one.
      {"field-without-editing-items", "handled=1 "},
      {"page", "handled=1 "},
      {"selected-text", "handled=1 "},
      {"image", "handled=1 "},
  };
  // With the lookups below, the equal count rules out a menu entry that the table does not list.
  ASSERT_EQ(journal().of("context-menu").size(), std::size(cases));
  for (const Case& c : cases) {
    // The space after the name keeps "key-field" from also matching the "key-field-selection"
    // entry.
    const auto menu = journal().first("context-menu", std::string(c.where) + " ");
    ASSERT_TRUE(menu) << c.where;
    EXPECT_TRUE(menu->starts_with(std::string(c.where) + " " + c.outcome)) << *menu;
    EXPECT_TRUE(menu->ends_with(" result=0")) << *menu;
  }
}

TEST_F(WebView2Window, ServesThePageFilesFromMemoryUnderItsOrigin) {
  EXPECT_EQ(journal().of("filter"),
            std::vector<std::string>{"https://quorvane-setup.invalid/* context=0"});
  EXPECT_EQ(journal().of("navigate"),
            std::vector<std::string>{"https://quorvane-setup.invalid/index.html"});
  EXPECT_TRUE(
      journal().first("navigation", "https://quorvane-setup.invalid/index.html cancelled=0"));

  // Expected on the 404 answer below as well as on the served files, so an error response carries
  // the same policy as a page.
  const std::string policy = "Content-Security-Policy: " + std::string(kPageContentSecurityPolicy);
  struct Case {
    const char* file;
    const char* media_type;
  };
  for (const Case& c :
       {Case{"index.html", "text/html"}, Case{"assets/page.js", "text/javascript"}}) {
    const std::string address = "https://quorvane-setup.invalid/" + std::string(c.file);
    const auto response = journal().first("response", address + " ");
    ASSERT_TRUE(response) << address;
    const std::string_view bytes = embedded(c.file);
    // Size and hash stand in for the body, which lets the test compare content without the journal
    // holding it. The spaces around the fields make each number match whole: "bytes=12" cannot
    // pass for "bytes=120".
    EXPECT_NE(response->find(" status=200 reason=OK bytes=" + std::to_string(bytes.size()) +
                             " hash=" + fnv1a(bytes) + " "),
              std::string::npos)
        << *response;
    EXPECT_NE(response->find("Content-Type: " + std::string(c.media_type)), std::string::npos)
        << *response;
    EXPECT_NE(response->find(policy), std::string::npos) << *response;
  }
  const auto missing =
      journal().first("response", "https://quorvane-setup.invalid/assets/no-such-file.js ");
  ASSERT_TRUE(missing);
  EXPECT_NE(missing->find(" status=404 "), std::string::npos) << *missing;
  EXPECT_NE(missing->find(policy), std::string::npos) << *missing;
  // The filter covers the app origin only.
  EXPECT_EQ(journal().of("unfiltered"), std::vector<std::string>{"https://example.com/app.js"});
}

// Covers the two ways off the origin: navigating the view itself must be cancelled, and a request
// for a new window must be marked handled, which tells WebView2 not to open one of its own.
TEST_F(WebView2Window, KeepsThePageOnItsOrigin) {
  EXPECT_TRUE(journal().first("navigation", "https://example.com/elsewhere cancelled=1"));
  EXPECT_TRUE(journal().first("new-window", "https://example.com/popup handled=1"));
}

// Sorts the posted messages into events and replies in one pass, then checks each group. A message
// that is neither, or a reply to an id other than 1 or 2, fails the test.
TEST_F(WebView2Window, AnswersPageRequestsAndDeliversEventsAsWebMessages) {
  std::optional<Json> urls_reply;
  std::optional<Json> second_reply;
  std::vector<Json> progress;
  for (const std::string& posted : journal().of("posted")) {
    // Parsing with exceptions off turns malformed text into a discarded value. That is not an
    // object, so the next assertion reports the text instead of the test ending in an exception.
    const Json message = Json::parse(posted, nullptr, false);
    ASSERT_TRUE(message.is_object()) << posted;
    // The message is const, and indexing a const object by a missing key is undefined, so
    // contains() has to come before each lookup.
    if (message.contains("event")) {
      EXPECT_EQ(message["event"], "setup-progress") << posted;
      progress.push_back(message["payload"]);
      continue;
    }
    // Only the app's own page with an id gets answers: not id 99 from a foreign origin.
    ASSERT_TRUE(message.contains("id") && message.contains("reply")) << posted;
    if (message["id"] == 1)
      urls_reply = message["reply"];
    else if (message["id"] == 2)
      second_reply = message["reply"];
    else
      ADD_FAILURE() << "unexpected reply: " << posted;
  }
  ASSERT_TRUE(urls_reply);
  ASSERT_TRUE(urls_reply->contains("ok")) << urls_reply->dump();
  EXPECT_TRUE((*urls_reply)["ok"].is_object()) << urls_reply->dump();
  ASSERT_TRUE(second_reply);
  // Must be fatal, because front() on an empty vector is undefined.
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front()["target"], "claude_cli");
  EXPECT_EQ(progress.front()["step"], "unconfiguring");
}

TEST_F(WebView2Window, FollowsResizesAndKeepsItsMinimumSize) {
  // Bounds set after the fake grew the window: the last one is larger than the first.
  const auto bounds = journal().of("bounds");
  ASSERT_GE(bounds.size(), 2u);
  const RECT first = rect_of(bounds.front());
  bool grew = false;
  for (const std::string& set : bounds) {
    const RECT rect = rect_of(set);
    // Both edges have to pass the first rectangle's in the same entry; growth in one direction
    // does not count. The first entry is compared with itself and cannot set the flag.
    grew = grew || (rect.right > first.right && rect.bottom > first.bottom);
  }
  EXPECT_TRUE(grew) << "no bounds followed the resize";

  const auto shrunk = journal().first("shrunk");
  ASSERT_TRUE(shrunk);
  int width = 0;
  int height = 0;
  ASSERT_EQ(std::sscanf(shrunk->c_str(), "client=%dx%d", &width, &height), 2) << *shrunk;
  // The minimum applies to the client area and scales with the dpi: 800 by 520 at 96 dpi, 1000 by
  // 650 at 120.
  EXPECT_EQ(width, logical(800, dpi()));
  EXPECT_EQ(height, logical(520, dpi()));
  EXPECT_EQ(journal().of("close").size(), 1u) << "the view is closed with the window";
}

// quorvane-setup.exe itself, finding the fake runtime the way it finds the real one on most
// machines: a per-machine install as the updater registers it (ClientState's EBWebView naming the
// version folder, Clients' pv without a location), in the registry's 32-bit view.
TEST(WebView2WindowStart, TheAppFindsTheRegisteredRuntimeAndOpensTheWindow) {
  using platform::RegistryHive;
  using platform::windows::kWebView2Channels;
  using platform::windows::to_wide;
  const std::wstring state = to_wide(platform::windows::webview2_client_state_key(
      RegistryHive::local_machine, kWebView2Channels[0]));
  const std::wstring clients = to_wide(
      platform::windows::webview2_clients_key(RegistryHive::local_machine, kWebView2Channels[0]));
  HKEY existing = nullptr;
  // This check has to come before the Registration below exists: its destructor deletes both key
  // trees, which would remove a real runtime's registration. GTEST_SKIP returns from the test, so
  // nothing has been written by then.
  for (const std::wstring& key : {state, clients}) {
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &existing) == ERROR_SUCCESS) {
      RegCloseKey(existing);
      GTEST_SKIP() << "a WebView2 runtime is registered on this machine already";
    }
  }
  // Removed on every way out, after the app has ended.
  struct Registration {
    std::vector<std::wstring> keys;
    ~Registration() {
      for (const auto& key : keys) RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
    }
  } registration{{state, clients}};
  const std::wstring version = L"120.0.2210.91";
  const std::wstring folder_value =
      (windows_test::own_folder() / L"fake-webview2" / version).wstring();
  ASSERT_EQ(
      RegSetKeyValueW(HKEY_LOCAL_MACHINE, state.c_str(), L"EBWebView", REG_SZ, folder_value.c_str(),
                      static_cast<DWORD>((folder_value.size() + 1) * sizeof(wchar_t))),
      ERROR_SUCCESS);
  // RegSetKeyValueW creates the key if it is absent and takes the size in bytes with the
  // terminator: the 13 characters of the version make 14 * 2 = 28.
  ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, clients.c_str(), L"pv", REG_SZ, version.c_str(),
                            static_cast<DWORD>((version.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);

  ScratchFolder folder;
  const auto local = folder.path() / L"Local";
  const auto journal_path = folder.path() / L"journal.txt";
  std::filesystem::create_directories(local);
  wchar_t saved_local[MAX_PATH] = L"";
  GetEnvironmentVariableW(L"LOCALAPPDATA", saved_local, MAX_PATH);
  // The child gets a copy of this process's environment when it is created, so both variables must
  // be set before CreateProcessW and can be put back right after it.
  SetEnvironmentVariableW(L"LOCALAPPDATA", local.c_str());
  SetEnvironmentVariableW(L"QV_FAKE_WEBVIEW2_JOURNAL", journal_path.c_str());
  std::wstring command =
      L"\"" + (windows_test::own_folder() / L"quorvane-setup.exe").wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  // CreateProcessW may write to the command line, so it needs the string's own mutable buffer. The
  // quotes keep a path with spaces in one piece.
  const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      nullptr, &startup, &process);
  // Restored before the assertion below, which may leave the test. An empty saved value passes
  // nullptr, which removes the variable again.
  SetEnvironmentVariableW(L"LOCALAPPDATA", *saved_local ? saved_local : nullptr);
  SetEnvironmentVariableW(L"QV_FAKE_WEBVIEW2_JOURNAL", nullptr);
  ASSERT_TRUE(started) << platform::windows::error_text(GetLastError());

  // The fake closes the window once the page's side is played; the app then ends.
  DWORD exit_code = STILL_ACTIVE;
  // After two minutes the app is ended by force. Termination is asynchronous, so the second wait
  // makes sure the process is gone before its exit code is read and its folder and keys are
  // removed. The failure is non-fatal, so the handles still get closed.
  if (WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 99);
    WaitForSingleObject(process.hProcess, INFINITE);
    ADD_FAILURE() << "the app did not end";
  }
  GetExitCodeProcess(process.hProcess, &exit_code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  EXPECT_EQ(exit_code, 0u);

  const Journal journal = Journal::read(journal_path);
  EXPECT_EQ(journal.of("environment"),
            std::vector<std::string>{
                "flag=1 kind=0 options=null user-data=" +
                platform::windows::from_wide((local / L"Quorvane Setup" / L"WebView2").wstring())});
  EXPECT_EQ(journal.of("navigate"),
            std::vector<std::string>{"https://quorvane-setup.invalid/index.html"});
  // A prefix is enough here: it shows that request 1 was answered with "ok", whatever the value
  // holds.
  EXPECT_TRUE(journal.first("posted", R"({"id":1,"reply":{"ok":)"));
  EXPECT_FALSE(journal.first("timeout"));
  EXPECT_EQ(journal.of("close").size(), 1u);
}

// Walks the start stage by stage: a library that is not there, one that loads but lacks the entry
// point, then a runtime whose environment or controller fails. Each must return its own reason,
// leave no window of the class behind and never navigate.
TEST(WebView2WindowStart, AFailedStartIsAReasonAndLeavesNoWindow) {
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  struct Case {
    std::filesystem::path client_dll;
    const wchar_t* failing;
    const char* reason;
  };
  const Case cases[] = {
      {windows_test::own_folder() / L"no-such-runtime.dll", nullptr, "could not be loaded"},
      {std::filesystem::path(system) / L"kernel32.dll", nullptr,
       "has no CreateWebViewEnvironmentWithOptionsInternal"},
      // Failing twice: the one retry was made.
      {fake_runtime(), L"environment", "the WebView2 environment could not be created"},
      {fake_runtime(), L"controller", "the web view could not be created"},
  };
  for (const Case& c : cases) {
    // A new folder for each case gives it a journal of its own, so the counts below do not include
    // entries from an earlier case.
    ScratchFolder folder;
    const WindowRun run = run_window(c.client_dll, folder, c.failing);
    ASSERT_FALSE(run.result.has_value()) << c.reason;
    EXPECT_NE(run.result.error().find(c.reason), std::string::npos) << run.result.error();
    EXPECT_EQ(FindWindowW(L"QuorvaneSetupWindow", nullptr), nullptr) << c.reason;
    EXPECT_TRUE(run.journal.of("navigate").empty()) << c.reason;
    // The null check comes first because the cases that fail at loading name no stage, and
    // building a wstring_view from a null pointer is undefined.
    if (c.failing != nullptr && std::wstring_view(c.failing) == L"environment") {
      EXPECT_EQ(run.journal.of("environment").size(), 2u) << "asked once more, and only once";
    }
  }
}

// A runtime without ICoreWebView2_11 (before 100.0.1185.39) cannot filter its menus: they are
// switched off, never shown whole, and the window opens as usual.
TEST(WebView2WindowStart, AnOlderRuntimeGetsNoContextMenus) {
  ScratchFolder folder;
  const WindowRun run = run_window(fake_runtime(), folder, L"webview2_11");
  ASSERT_TRUE(run.result.has_value()) << run.result.error();
  EXPECT_EQ(*run.result, 0);
  EXPECT_TRUE(has_setting(run.journal, "AreDefaultContextMenusEnabled=0"));
  // The pair of checks shows that the menus were switched off and at no point recorded as on, so
  // there is no moment at which a whole menu could appear.
  EXPECT_FALSE(has_setting(run.journal, "AreDefaultContextMenusEnabled=1"));
  EXPECT_EQ(run.journal.of("context-menu"), std::vector<std::string>{"no-handler"});
  EXPECT_TRUE(run.journal.first("posted", R"({"id":1,"reply":{"ok":)"));
}

// An environment that fails once is asked for again, and the window opens.
TEST(WebView2WindowStart, AFirstFailedEnvironmentIsAskedForOnceMore) {
  ScratchFolder folder;
  const WindowRun run = run_window(fake_runtime(), folder, L"environment-once");
  ASSERT_TRUE(run.result.has_value()) << run.result.error();
  EXPECT_EQ(*run.result, 0);
  // One failed request and one that succeeded; the single navigation below shows that the retry
  // did not load the page twice.
  EXPECT_EQ(run.journal.of("environment").size(), 2u);
  EXPECT_EQ(run.journal.of("navigate"),
            std::vector<std::string>{"https://quorvane-setup.invalid/index.html"});
}

}  // namespace
}  // namespace qv
