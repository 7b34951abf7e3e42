#include "shell/windows/startup_dialog.h"

#include <windows.h>
// After windows.h, which declares the types they use.
#include <objbase.h>

#include "platform/url_launcher.h"
#include "platform/windows/wide_text.h"

namespace qv::shell {

void show_startup_dialog(const StartupNotice& notice) {
  using platform::windows::to_wide;
  const std::wstring title = to_wide(notice.title);
  const std::wstring message = to_wide(notice.message);
  const UINT buttons = notice.offer_download ? MB_YESNO : MB_OK;
  // No owner window exists yet: the box comes to the front on its own.
  const int answer = ::MessageBoxW(nullptr, message.c_str(), title.c_str(),
                                   buttons | MB_ICONWARNING | MB_SETFOREGROUND);
  if (!notice.offer_download || answer != IDYES) return;
  // The shell may hand the address to a handler that needs COM on this thread.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  // If no browser opens there is nowhere left to say so: the process ends right after.
  (void)platform::system_url_opener().open_url(std::string(kWebView2DownloadUrl));
  if (SUCCEEDED(com)) ::CoUninitialize();
}

}  // namespace qv::shell
