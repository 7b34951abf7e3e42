#include <windows.h>

#include "platform/environment.h"
#include "platform/windows/wide_text.h"

namespace qv::platform {

std::optional<std::string> environment_variable(std::string_view name) {
  const std::wstring wide_name = windows::to_wide(name);
  std::wstring value(256, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD got = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                                static_cast<DWORD>(value.size()));
    if (got == 0) {
      // An empty value also answers 0, without an error.
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (got < value.size()) {
      value.resize(got);
      return windows::from_wide(value);
    }
    value.resize(got);  // the size needed, terminator included
  }
}

}  // namespace qv::platform
