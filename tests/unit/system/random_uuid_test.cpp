/*
 * Checks that random ids have the version 4 text form and do not repeat, and that formatting fixed
 * bytes forces the version and variant bits.
 */
#include "system/formats/random_uuid.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace qv {
namespace {

TEST(RandomUuid, VersionFourTextForm) {
  const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string id = random_uuid_v4();
    EXPECT_TRUE(std::regex_match(id, form)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);

  // The version and variant bits win over whatever the random bytes held.
  std::array<std::uint8_t, 16> ones{};
  ones.fill(0xff);
  EXPECT_EQ(format_uuid_v4(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  EXPECT_EQ(format_uuid_v4({}), "00000000-0000-4000-8000-000000000000");
  // Byte 6 goes from 0xcd to 0x4d and byte 8 from 0x01 to 0x81; the other bytes pass through
  // unchanged.
  EXPECT_EQ(format_uuid_v4({0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x67,
                            0x89, 0xab, 0xcd, 0xef}),
            "01234567-89ab-4def-8123-456789abcdef");
}

}  // namespace
}  // namespace qv
