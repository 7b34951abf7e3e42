#include "system/processes/failure_codes.h"

#include <algorithm>
#include <array>

namespace qv {
namespace {

constexpr std::array<FailureCode, 12> kUninstallFailureCodes{{
    // winget: the app is running, one of its files is open, another app uses it.
    {0x8A150101, "APPINSTALLER_CLI_ERROR_INSTALL_PACKAGE_IN_USE", ErrorKind::in_use},
    {0x8A150103, "APPINSTALLER_CLI_ERROR_INSTALL_FILE_IN_USE", ErrorKind::in_use},
    {0x8A150111, "APPINSTALLER_CLI_ERROR_INSTALL_PACKAGE_IN_USE_BY_APPLICATION", ErrorKind::in_use},
    // Remove-AppxPackage while the app runs.
    {0x80073D02, "ERROR_PACKAGES_IN_USE", ErrorKind::in_use},
    {0x80070020, "ERROR_SHARING_VIOLATION", ErrorKind::in_use},
    {0x8A150019, "APPINSTALLER_CLI_ERROR_COMMAND_REQUIRES_ADMIN", ErrorKind::needs_admin},
    {0x80070005, "E_ACCESSDENIED", ErrorKind::needs_admin},
    {0x800702E4, "ERROR_ELEVATION_REQUIRED", ErrorKind::needs_admin},
    // The Claude desktop app's MSIX holds a packaged service, which only an administrator can
    // register or remove.
    {0x80073D28, "ERROR_PACKAGED_SERVICE_REQUIRES_ADMIN_PRIVILEGES", ErrorKind::needs_admin},
    // The package's removal or install failed; the code names no cause the user can act on.
    {0x80073CFA, "ERROR_REMOVE_FAILED", ErrorKind::failed},
    {0x80073CF9, "ERROR_INSTALL_FAILED", ErrorKind::failed},
    {0x80073CFF, "ERROR_INSTALL_POLICY_FAILURE", ErrorKind::failed},
}};

}  // namespace

std::span<const FailureCode> uninstall_failure_codes() {
  return kUninstallFailureCodes;
}

std::optional<ErrorKind> uninstall_kind_of_code(std::uint32_t code) {
  const auto found = std::ranges::find(kUninstallFailureCodes, code, &FailureCode::value);
  if (found == kUninstallFailureCodes.end()) return std::nullopt;
  return found->kind;
}

std::string code_text(std::uint32_t code) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "0x00000000";
  for (std::size_t i = text.size(); code != 0; code >>= 4) text[--i] = kDigits[code & 0xF];
  return text;
}

}  // namespace qv
