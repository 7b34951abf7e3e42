#include "core/utf8.h"

#include <algorithm>
#include <array>

namespace qv::utf8 {

DecodedCharacter decode_at(std::string_view text, std::size_t pos) {
  const DecodedCharacter invalid{kReplacementCharacter, 1, false};
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) return {lead, 1, true};

  std::size_t size = 0;
  char32_t code_point = 0;
  char32_t smallest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2;
    code_point = lead & 0x1F;
    smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3;
    code_point = lead & 0x0F;
    smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    code_point = lead & 0x07;
    smallest = 0x10000;
  } else {
    return invalid;
  }
  if (text.size() - pos < size) return invalid;
  for (std::size_t i = 1; i < size; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    if ((next & 0xC0) != 0x80) return invalid;
    code_point = (code_point << 6) | (next & 0x3F);
  }
  if (code_point < smallest || !is_scalar_value(code_point)) return invalid;
  return {code_point, size, true};
}

bool is_valid(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const auto c = decode_at(text, pos);
    if (!c.valid) return false;
    pos += c.size;
  }
  return true;
}

bool is_scalar_value(char32_t code_point) {
  return code_point <= 0x10FFFF && (code_point < 0xD800 || code_point > 0xDFFF);
}

std::string replace_invalid(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const auto c = decode_at(text, pos);
    if (c.valid) {
      out.append(text.substr(pos, c.size));
    } else {
      append(out, kReplacementCharacter);
    }
    pos += c.size;
  }
  return out;
}

void append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool is_white_space(char32_t cp) {
  static constexpr std::array<char32_t, 9> kSingles{0x0020, 0x0085, 0x00A0, 0x1680, 0x2028,
                                                    0x2029, 0x202F, 0x205F, 0x3000};
  if (cp >= 0x0009 && cp <= 0x000D) return true;
  if (cp >= 0x2000 && cp <= 0x200A) return true;
  return std::ranges::find(kSingles, cp) != kSingles.end();
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto c = decode_at(text, begin);
    if (!c.valid || !is_white_space(c.code_point)) break;
    begin += c.size;
  }
  // Walking forward keeps multi-byte characters whole; the end is the end of the last character
  // that is not white space.
  std::size_t end = begin;
  for (std::size_t pos = begin; pos < text.size();) {
    const auto c = decode_at(text, pos);
    pos += c.size;
    if (!c.valid || !is_white_space(c.code_point)) end = pos;
  }
  return text.substr(begin, end - begin);
}

std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto c = decode_at(text, pos);
    units += c.code_point > 0xFFFF ? 2 : 1;
    pos += c.size;
  }
  return units;
}

std::string to_utf16le(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  const auto put = [&out](char32_t unit) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
  };
  for (std::size_t pos = 0; pos < text.size();) {
    const auto c = decode_at(text, pos);
    pos += c.size;
    if (c.code_point > 0xFFFF) {
      put(0xD800 + ((c.code_point - 0x10000) >> 10));
      put(0xDC00 + ((c.code_point - 0x10000) & 0x3FF));
    } else {
      put(c.code_point);
    }
  }
  return out;
}

}  // namespace qv::utf8
