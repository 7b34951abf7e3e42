#pragma once
// The encodings a PowerShell command line is passed in.

#include <string>
#include <string_view>

namespace qv {

// UTF-8 text as UTF-16 little-endian bytes; invalid input bytes become U+FFFD.
std::string encode_utf16le(std::string_view text);

// Standard Base64 with '=' padding.
std::string encode_base64(std::string_view bytes);

}  // namespace qv
