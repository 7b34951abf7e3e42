#pragma once
// A WebView2 runtime of our own for the window's tests under Wine: the client DLL's entry point
// and the interfaces the window uses, implemented on our own declarations. It writes what it is
// asked to a journal (the file named by QV_FAKE_WEBVIEW2_JOURNAL, one line per fact) and plays
// the page's side once the window navigates: resource requests, a foreign navigation, new-window
// requests, and web messages, then resizes the window and closes it.
//
// QV_FAKE_WEBVIEW2_FAIL=environment makes environment creation fail, =environment-once only its
// first time in this process, =controller makes the controller's. QV_FAKE_WEBVIEW2_HOLD_MS keeps
// the window open that much longer at the end.

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

namespace qv::fake_webview2 {

// Appends "<kind> <detail>" to the journal.
void record(std::string_view kind, std::string_view detail);

// Runs `step` from the message loop of the calling thread, after `delay_ms`, as the runtime's
// own callbacks come.
void later(std::function<void()> step, UINT delay_ms = 0);

std::string utf8(const wchar_t* text);
std::wstring wide(std::string_view text);
// A copy the caller frees with CoTaskMemFree, as runtime strings are.
LPWSTR runtime_text(std::string_view text);

bool failing(std::string_view stage);

// A value of the process environment, empty when unset.
std::string setting(const wchar_t* name);

}  // namespace qv::fake_webview2
