#pragma once
// The JSON of the tools' settings files: tolerant reading of what is there and the one fixed
// layout we write. Pure text functions; the file side is in settings_file.h.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/json_text.h"

namespace qv {

// The tools' settings files are documents the app accepts values from.
inline constexpr std::size_t kMaxSettingsDepth = kMaxDocumentDepth;

// The object a settings text holds. Leading byte-order marks are dropped and a blank text is an
// empty object. nullopt when the text is not JSON (a NUL byte included), nests deeper than
// `max_depth`, or holds anything but an object at the top level (or, with DuplicateKeys::refuse,
// repeats a key within one object).
std::optional<Json> parse_json_object(std::string_view text,
                                      std::size_t max_depth = kMaxSettingsDepth,
                                      DuplicateKeys duplicates = DuplicateKeys::keep_last);

// The layout the tools' files receive: two-space indentation, "{}" and "[]" for empty containers,
// members in their order, raw UTF-8 with only the quotation mark, the backslash and control
// characters escaped, numbers in their shortest exact form, one final line feed.
std::string render_settings_json(const Json& value);

}  // namespace qv
