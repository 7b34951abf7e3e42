#include <windows.h>

#include "platform/console_text.h"
#include "platform/windows/wide_text.h"

namespace qv::platform {

std::string console_text_to_utf8(std::string_view bytes) {
  if (bytes.empty()) return {};
  const int size =
      ::MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (size <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(),
                        size);
  return windows::from_wide(wide);
}

}  // namespace qv::platform
