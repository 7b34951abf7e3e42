#pragma once
// Windows result codes that say why a removal failed, the same in every language Windows speaks:
// winget's documented return codes, and HRESULTs of Windows' own (a Win32 error code N reads
// 0x8007XXXX, XXXX the code in hex).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/setup_error.h"

namespace qv {

struct FailureCode {
  std::uint32_t value;
  std::string_view name;  // the symbol its documentation gives it
  ErrorKind kind;         // in_use, needs_admin, or failed (a removal failed for no cause the
                          // user can act on)
};

// The in-use codes first, then those that ask for an administrator, then the plain failures.
std::span<const FailureCode> uninstall_failure_codes();

// The kind a failed removal's exit code names; none for any other code (npm's 1, a shell's 127).
std::optional<ErrorKind> uninstall_kind_of_code(std::uint32_t code);

// A code as winget and PowerShell print it, lower-cased: "0x" and eight hex digits.
std::string code_text(std::uint32_t code);

}  // namespace qv
