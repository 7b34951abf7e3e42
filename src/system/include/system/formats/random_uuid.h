#pragma once
// Random version-4 UUIDs, for names that must never repeat (configuration entry ids).

#include <array>
#include <cstdint>
#include <string>

namespace qv {

// The 36-character lower-case hyphenated form of 16 bytes, with the version (4) and variant (10)
// bits set over whatever the bytes held.
std::string format_uuid_v4(std::array<std::uint8_t, 16> bytes);

// A fresh random version-4 UUID from the system's random source.
std::string random_uuid_v4();

}  // namespace qv
