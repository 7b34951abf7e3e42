#include "platform/windows/credential_format.h"

#include <gtest/gtest.h>

#include "core/utf8.h"
#include "keys/key_store.h"

namespace qv::platform::windows {
namespace {

TEST(WindowsCredentialFormat, ErrorCodesMapToTheStoresDescriptions) {
  struct Case {
    std::uint32_t code;
    CredentialFailure kind;
    const char* description;
  };
  const std::vector<Case> cases = {
      {1312, CredentialFailure::unreachable, "Windows ERROR_NO_SUCH_LOGON_SESSION"},
      {87, CredentialFailure::other, "Windows ERROR_INVALID_PARAMETER"},
      {1004, CredentialFailure::other, "Windows ERROR_INVALID_FLAGS"},
      {2202, CredentialFailure::other, "Windows ERROR_BAD_USERNAME"},
      {5, CredentialFailure::other, "Windows error code 5"},
      {1783, CredentialFailure::other, "Windows error code 1783"},
      {4294967295u, CredentialFailure::other, "Windows error code 4294967295"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const auto error = credential_error(c.code);
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_EQ(error.description, c.description);
  }
}

TEST(WindowsCredentialFormat, SecretsAreUtf16LittleEndianWithoutATerminator) {
  struct Case {
    const char* name;
    std::string text;
    std::string blob;
  };
  const std::vector<Case> cases = {
      {"empty", "", ""},
      {"ascii", "sk-1",
       std::string("s\0k\0-\0"
                   "1\0",
                   8)},
      {"two-byte", "ç", std::string("\xe7\0", 2)},
      {"three-byte", "€", std::string("\xac\x20", 2)},
      {"astral is a surrogate pair", "😀", std::string("\x3d\xd8\x00\xde", 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(to_utf16le(c.text), c.blob);
    EXPECT_EQ(from_utf16le(c.blob), std::optional<std::string>(c.text));
  }
  // The blob's size is what the store's limit counts: 1280 units, 2560 bytes.
  const std::string longest(kMaxKeyUtf16Units, 'a');
  EXPECT_EQ(to_utf16le(longest).size(), 2560u);
}

TEST(WindowsCredentialFormat, BlobsThatAreNotUtf16AreRefused) {
  const std::vector<std::string> blobs = {
      std::string("a\0b", 3),      // odd size
      std::string("\x3d\xd8", 2),  // high surrogate at the end
      std::string("\x3d\xd8"
                  "a\0",
                  4),              // high surrogate before a plain unit
      std::string("\x00\xde", 2),  // low surrogate alone
  };
  for (const auto& blob : blobs) EXPECT_EQ(from_utf16le(blob), std::nullopt);
}

}  // namespace
}  // namespace qv::platform::windows
