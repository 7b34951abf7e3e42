#pragma once
// Local time in the user's time zone, in the forms file names use.

#include <string>

namespace qv::platform {

// The current local time as eight digits, a hyphen and six digits: 20261214-093005.
std::string local_timestamp();

}  // namespace qv::platform
