#pragma once
// Local date and time as file names carry it: eight digits, a hyphen and six digits.

#include <string>

#include "platform/local_time.h"

namespace qv {

// 2026-03-14 09:30:05 → "20260314-093005".
std::string file_timestamp(const platform::LocalTime& at);

}  // namespace qv
