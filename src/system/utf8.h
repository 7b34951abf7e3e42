#pragma once
// Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.

#include <cstddef>
#include <string_view>

namespace qv {

// Length of the well-formed sequence starting at `pos`, or 0 when the bytes there are not one.
std::size_t utf8_sequence_length(std::string_view text, std::size_t pos);

bool is_valid_utf8(std::string_view text);

// The code point of the well-formed sequence of `length` bytes at `pos`.
char32_t utf8_code_point(std::string_view text, std::size_t pos, std::size_t length);

}  // namespace qv
