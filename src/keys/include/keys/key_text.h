#pragma once
// The checks every key from the page goes through, and the only way a key is ever shown.

#include <string>
#include <string_view>

#include "core/setup_error.h"

namespace qv {

// The key without surrounding white space (any Unicode White_Space character), or `invalid_key`
// when nothing is left, a control character is left anywhere in it (a line break, a tab, NUL, DEL)
// or the text still looks like a documentation placeholder ("<...>").
Result<std::string> check_key(std::string_view text);

// Whether the text holds a C0 control character, DEL or a C1 control character.
bool has_control_character(std::string_view key);

// A key that came from somewhere else (the key store, a tool's file) as it will be used: one with
// a control character is `invalid_key`, the same as check_key says of it.
Status check_stored_key(std::string_view key);

// "sk-****" followed by the key's last four characters (whole characters, never bytes); a shorter
// key follows in full. Bytes that are not UTF-8 show as U+FFFD, so the result is always text.
std::string mask_key(std::string_view key);

}  // namespace qv
