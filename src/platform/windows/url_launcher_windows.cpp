#include <windows.h>
// After windows.h, which declares the types it uses.
#include <objbase.h>
#include <shellapi.h>

#include "platform/url_launcher.h"
#include "platform/windows/wide_text.h"

namespace qv::platform {
namespace {

// The shell hands the address to the user's default handler.
class ShellOpener final : public UrlOpener {
 public:
  std::expected<void, std::string> open_url(const std::string& address) override {
    const std::wstring wide = windows::to_wide(address);
    // Called from pool threads: the shell may hand the address to a COM handler, so this thread
    // joins COM for the call (a thread already in COM keeps its own mode).
    const HRESULT com =
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (SUCCEEDED(com)) ::CoUninitialize();
    // Values up to 32 are error codes.
    if (result > 32) return {};
    return std::unexpected("não foi possível abrir o endereço: " +
                           windows::error_text(static_cast<DWORD>(result)));
  }
};

}  // namespace

UrlOpener& system_url_opener() {
  static ShellOpener opener;
  return opener;
}

}  // namespace qv::platform
