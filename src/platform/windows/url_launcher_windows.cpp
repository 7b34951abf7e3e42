#include <windows.h>
// After windows.h, which declares the types it uses.
#include <objbase.h>
#include <shellapi.h>

#include <string>

#include "platform/url_launcher.h"
#include "platform/windows/wide_text.h"

namespace qv::platform {
namespace {

// ShellExecuteW answers a number up to 32 on failure: 0 and the SE_ERR_* values, not Win32 error
// codes (31, "no association", is ERROR_GEN_FAILURE as a Win32 code), so they get texts of their
// own. Portuguese, like every text the native side composes.
std::string shell_execute_failure(INT_PTR code) {
  switch (code) {
    case 0:
    case SE_ERR_OOM:
      return "o Windows ficou sem memória ou recursos";
    case SE_ERR_FNF:
      return "o arquivo não foi encontrado";
    case SE_ERR_PNF:
      return "a pasta não foi encontrada";
    case SE_ERR_ACCESSDENIED:
      return "o acesso foi negado";
    case ERROR_BAD_FORMAT:
      return "o programa não é um executável válido";
    case SE_ERR_SHARE:
      return "um arquivo estava em uso";
    case SE_ERR_ASSOCINCOMPLETE:
    case SE_ERR_NOASSOC:
      return "nenhum programa está associado a este tipo de endereço";
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY:
      return "o programa associado não respondeu";
    case SE_ERR_DLLNOTFOUND:
      return "uma biblioteca do Windows não foi encontrada";
    default:
      return "o Windows recusou (código " + std::to_string(code) + ")";
  }
}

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
    return std::unexpected("não foi possível abrir o endereço: " + shell_execute_failure(result));
  }
};

}  // namespace

UrlOpener& system_url_opener() {
  static ShellOpener opener;
  return opener;
}

}  // namespace qv::platform
