/*
 * Makes version 4 UUIDs as lowercase text, drawing four random bytes at a time and then fixing the
 * version and variant bits.
 */
#include "system/formats/random_uuid.h"

#include <random>

namespace qv {

std::string format_uuid_v4(std::array<std::uint8_t, 16> bytes) {
  // The high digit becomes the version: 0xab turns into 0x4b.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
  // The top two bits become 10, the variant, so this byte's first digit is 8, 9, a or b.
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Splits the 32 digits into groups of 8-4-4-4-12.
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0x0f]);
  }
  return text;
}

std::string random_uuid_v4() {
  // std::random_device reads the operating system's entropy source; one device per call keeps
  // concurrent configures from sharing state.
  std::random_device device;
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    const auto word = static_cast<std::uint32_t>(device());
    for (std::size_t j = 0; j < 4; ++j) bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
  }
  return format_uuid_v4(bytes);
}

}  // namespace qv
