#pragma once
// Compares keys without ever putting one in a test report: a mismatch shows both sides masked,
// with their lengths in bytes.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "keys/key_text.h"

namespace qv::testing {

inline std::string describe_secret(std::optional<std::string_view> key) {
  if (!key) return "(no key)";
  return mask_key(*key) + " (" + std::to_string(key->size()) + " bytes)";
}

inline ::testing::AssertionResult same_secret(std::optional<std::string_view> actual,
                                              std::optional<std::string_view> expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got " << describe_secret(actual) << ", expected " << describe_secret(expected);
}

}  // namespace qv::testing
