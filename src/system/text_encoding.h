#pragma once
// Byte-level text conversions the process runners need.

#include <string>
#include <string_view>

namespace qv {

// UTF-8 with every invalid sequence replaced by U+FFFD (one per maximal invalid subpart).
std::string decode_utf8_lossy(std::string_view bytes);

// UTF-8 text as UTF-16 little-endian bytes; invalid input bytes become U+FFFD.
std::string encode_utf16le(std::string_view utf8);

// Standard Base64 with '=' padding.
std::string encode_base64(std::string_view bytes);

}  // namespace qv
