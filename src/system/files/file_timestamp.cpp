/*
 * Turns a local time into fixed-width digits, YYYYMMDD-HHMMSS, so that stamps sort as text in time
 * order.
 */
#include "system/files/file_timestamp.h"

#include <charconv>

namespace qv {
namespace {

// Pads with zeros on the left and cuts nothing: 7 at width 2 gives "07", while 123 would stay
// "123".
void append_digits(std::string& out, int value, int width) {
  char buffer[12];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  const auto length = static_cast<int>(result.ptr - buffer);
  if (length < width) out.append(static_cast<std::size_t>(width - length), '0');
  out.append(buffer, result.ptr);
}

}  // namespace

std::string file_timestamp(const platform::LocalTime& at) {
  std::string text;
  append_digits(text, at.year, 4);
  append_digits(text, at.month, 2);
  append_digits(text, at.day, 2);
  text.push_back('-');
  append_digits(text, at.hour, 2);
  append_digits(text, at.minute, 2);
  append_digits(text, at.second, 2);
  return text;
}

}  // namespace qv
