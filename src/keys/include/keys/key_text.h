#pragma once
// The checks every key from the page goes through, and the only way a key is ever shown.

#include <string>
#include <string_view>

#include "core/setup_error.h"

namespace qv {

// The key without surrounding white space (any Unicode White_Space character), or `invalid_key`
// when nothing is left or the text still looks like a documentation placeholder ("<...>").
Result<std::string> check_key(std::string_view text);

// "sk-****" followed by the key's last four characters (whole characters, never bytes); a shorter
// key follows in full. Bytes that are not UTF-8 show as U+FFFD, so the result is always text.
std::string mask_key(std::string_view key);

}  // namespace qv
