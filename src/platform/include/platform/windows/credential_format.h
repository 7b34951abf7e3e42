#pragma once
// How the Credential Manager half of the credential store talks about its entry: the secret as
// UTF-16 little-endian bytes without a terminating zero, and the Win32 error codes it tells
// apart. Pure functions, so they are tested on every platform.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/utf8.h"
#include "platform/credential_store.h"

namespace qv::platform::windows {

inline constexpr std::uint32_t kErrorInvalidParameter = 87;
inline constexpr std::uint32_t kErrorInvalidFlags = 1004;
inline constexpr std::uint32_t kErrorNotFound = 1168;  // no entry: not a failure
inline constexpr std::uint32_t kErrorNoSuchLogonSession = 1312;
inline constexpr std::uint32_t kErrorBadUsername = 2202;

// The failure a CredReadW/CredWriteW/CredDeleteW error code stands for (never kErrorNotFound).
inline CredentialError credential_error(std::uint32_t code) {
  switch (code) {
    case kErrorNoSuchLogonSession:
      return {CredentialFailure::unreachable, "Windows ERROR_NO_SUCH_LOGON_SESSION"};
    case kErrorInvalidParameter:
      return {CredentialFailure::other, "Windows ERROR_INVALID_PARAMETER"};
    case kErrorInvalidFlags:
      return {CredentialFailure::other, "Windows ERROR_INVALID_FLAGS"};
    case kErrorBadUsername:
      return {CredentialFailure::other, "Windows ERROR_BAD_USERNAME"};
    default:
      return {CredentialFailure::other, "Windows error code " + std::to_string(code)};
  }
}

// The secret blob for a UTF-8 text (callers store checked text).
using utf8::to_utf16le;

// The text of a secret blob; nullopt when it is not UTF-16 (odd size, unpaired surrogate).
inline std::optional<std::string> from_utf16le(std::string_view blob) {
  if (blob.size() % 2 != 0) return std::nullopt;
  const auto unit_at = [&blob](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(blob[i])) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(blob[i + 1])) << 8);
  };
  std::string text;
  for (std::size_t i = 0; i < blob.size(); i += 2) {
    std::uint32_t cp = unit_at(i);
    if (cp >= 0xDC00 && cp <= 0xDFFF) return std::nullopt;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 3 >= blob.size()) return std::nullopt;
      const std::uint32_t low = unit_at(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    utf8::append(text, static_cast<char32_t>(cp));
  }
  return text;
}

}  // namespace qv::platform::windows
