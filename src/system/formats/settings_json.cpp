/*
 * Reads settings text into a JSON object and renders JSON values as text indented by two spaces
 * per level. Parsing drops byte order marks, takes blank text as an empty object and leaves the
 * rest to read_json_text. Rendering recurses through append_value, which picks a helper by value
 * type; they all append to one shared string. Members are written in the order the object holds
 * them.
 */
#include "system/formats/settings_json.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "core/utf8.h"

namespace qv {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

void append_indent(std::string& out, std::size_t level) {
  out.append(level * 2, ' ');
}

// Invalid UTF-8 (only possible in values built in code) becomes U+FFFD so that what we write
// always reads back.
void append_quoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte >= 0x80) {
      const auto c = utf8::decode_at(text, pos);
      utf8::append(out, c.code_point);
      // A decoded character can span several bytes, so the position moves by its size and the
      // single-byte step at the bottom is skipped.
      pos += c.size;
      continue;
    }
    switch (byte) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\r':
        out.append("\\r");
        break;
      default:
        if (byte < 0x20) {
          out.append("\\u00");
          out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0x0F]);
        } else {
          out.push_back(static_cast<char>(byte));
        }
    }
    ++pos;
  }
  out.push_back('"');
}

template <typename Integer>
void append_integer(std::string& out, Integer value) {
  // The longest 64-bit values take 20 characters, sign included. to_chars writes no terminator, so
  // the length comes from result.ptr.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// The shortest digits that read back to the same double, laid out in plain decimal notation
// while the decimal point stays within sixteen places, in scientific notation beyond (1e16,
// 1.5e-7). A whole number keeps ".0" so that it reads back as a fractional number again.
void append_double(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out.append("null");  // JSON has no infinities or NaN
    return;
  }
  char buffer[40];
  // Scientific form puts one digit before the point, which makes digits and exponent easy to
  // separate: 1234.5 arrives as 1.2345e+03.
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  if (text.front() == '-') {
    out.push_back('-');
    text.remove_prefix(1);
  }
  const std::size_t e_pos = text.find('e');
  std::string digits;
  for (const char c : text.substr(0, e_pos)) {
    if (c != '.') digits.push_back(c);
  }
  std::string_view exponent_text = text.substr(e_pos + 1);
  // from_chars accepts a leading minus but not a plus.
  if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

  const int length = static_cast<int>(digits.size());
  const int point = exponent + 1;  // digits before the decimal point
  // Whole numbers: 1500 has digits 15 and point 4, so two zeros are added to give 1500.0. Zero has
  // one digit and point 1 and becomes 0.0.
  if (point >= length && point <= 16) {
    out.append(digits);
    out.append(static_cast<std::size_t>(point - length), '0');
    out.append(".0");
  } else if (point > 0 && point <= 16) {
    // The point falls inside the digits: 12345 with point 4 gives 1234.5.
    out.append(digits, 0, static_cast<std::size_t>(point));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(point));
  } else if (point > -5 && point <= 0) {
    // Small fractions: 0.00015 has digits 15 and point -3, so three zeros go between the point and
    // the digits.
    out.append("0.");
    out.append(static_cast<std::size_t>(-point), '0');
    out.append(digits);
  } else {
    // 1e16 has point 17 and lands here. A single digit gets no decimal point, and the exponent is
    // written without a plus sign.
    out.push_back(digits[0]);
    if (length > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    append_integer(out, point - 1);
  }
}

// `level` is the depth of the line the value starts on. The caller has already written that line's
// indent, so only inner lines and the closing bracket are indented here.
void append_value(std::string& out, const Json& value, std::size_t level) {
  switch (value.type()) {
    case Json::value_t::object: {
      const auto& members = value.get_ref<const Json::object_t&>();
      if (members.empty()) {
        out.append("{}");
        return;
      }
      out.append("{\n");
      std::size_t index = 0;
      for (const auto& [key, member] : members) {
        append_indent(out, level + 1);
        append_quoted(out, key);
        out.append(": ");
        append_value(out, member, level + 1);
        if (++index < members.size()) out.push_back(',');
        out.push_back('\n');
      }
      append_indent(out, level);
      out.push_back('}');
      return;
    }
    case Json::value_t::array: {
      const auto& elements = value.get_ref<const Json::array_t&>();
      if (elements.empty()) {
        out.append("[]");
        return;
      }
      out.append("[\n");
      for (std::size_t i = 0; i < elements.size(); ++i) {
        append_indent(out, level + 1);
        append_value(out, elements[i], level + 1);
        if (i + 1 < elements.size()) out.push_back(',');
        out.push_back('\n');
      }
      append_indent(out, level);
      out.push_back(']');
      return;
    }
    case Json::value_t::string:
      append_quoted(out, value.get_ref<const std::string&>());
      return;
    case Json::value_t::boolean:
      out.append(value.get<bool>() ? "true" : "false");
      return;
    case Json::value_t::number_integer:
      append_integer(out, value.get<std::int64_t>());
      return;
    // Kept apart from the signed case because values above the int64 maximum would not survive the
    // conversion.
    case Json::value_t::number_unsigned:
      append_integer(out, value.get<std::uint64_t>());
      return;
    case Json::value_t::number_float:
      append_double(out, value.get<double>());
      return;
    case Json::value_t::binary: {
      // Never produced by the reader; written as the array of its bytes.
      Json bytes = Json::array();
      for (const auto byte : value.get_binary()) bytes.push_back(byte);
      append_value(out, bytes, level);
      return;
    }
    case Json::value_t::null:
    case Json::value_t::discarded:
      out.append("null");
      return;
  }
}

}  // namespace

// Gives nullopt both for text that cannot be read and for a root that is not an object, such as
// `[]`.
std::optional<Json> parse_json_object(std::string_view text, std::size_t max_depth,
                                      DuplicateKeys duplicates) {
  while (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  // Checked before the reader is called, so an empty file yields {} and not a failure.
  if (utf8::trim_white_space(text).empty()) return Json::object();
  auto reading = read_json_text(text, max_depth, duplicates);
  if (!reading.value || !reading.value->is_object()) return std::nullopt;
  return std::move(*reading.value);
}

std::string render_settings_json(const Json& value) {
  std::string out;
  append_value(out, value, 0);
  out.push_back('\n');
  return out;
}

}  // namespace qv
