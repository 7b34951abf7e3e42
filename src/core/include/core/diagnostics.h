#pragma once
// The few lines the native side writes to its standard error stream (an undelivered progress event,
// an unreadable state file, a record that could not be kept): one line each, written whole.

#include <string_view>

namespace qv {

void write_diagnostic_line(std::string_view text);

}  // namespace qv
