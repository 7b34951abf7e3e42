#pragma once
// UTF-8 text as the product handles it: strict decoding (no overlong forms, no surrogates, nothing
// past U+10FFFF), one U+FFFD per invalid byte wherever text must be made valid, the Unicode
// White_Space property, and UTF-16 (the unit Windows counts and stores text in).

#include <cstddef>
#include <string>
#include <string_view>

namespace qv::utf8 {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

struct DecodedCharacter {
  char32_t code_point = 0;  // kReplacementCharacter when `valid` is false
  std::size_t size = 0;     // bytes taken from the text: 1 for an invalid byte
  bool valid = false;
};

// The character that starts at byte `pos` (pos < text.size()). An invalid or truncated sequence
// yields a single invalid byte, so a caller walking the text always advances.
DecodedCharacter decode_at(std::string_view text, std::size_t pos);

bool is_valid(std::string_view text);

// Whether a code point may be encoded at all: at most U+10FFFF and not a surrogate.
bool is_scalar_value(char32_t code_point);

// `text` with every invalid byte replaced by kReplacementCharacter, as decode_at reads it.
std::string replace_invalid(std::string_view text);

// The character's encoding, appended to `out`.
void append(std::string& out, char32_t code_point);

// Characters with the Unicode White_Space property (ASCII controls, NEL, NBSP, the U+2000 block
// spaces, the line and paragraph separators, ideographic space...). U+200B and U+FEFF are not.
bool is_white_space(char32_t code_point);

// `text` without White_Space characters at either end. Invalid bytes are kept as they are.
std::string_view trim_white_space(std::string_view text);

// UTF-16 code units needed for `text`: 2 for a character beyond U+FFFF, 1 otherwise (an invalid
// byte counts as the one replacement character it would become).
std::size_t utf16_length(std::string_view text);

// `text` as UTF-16 little-endian bytes without a terminating zero (invalid bytes become
// kReplacementCharacter).
std::string to_utf16le(std::string_view text);

}  // namespace qv::utf8
