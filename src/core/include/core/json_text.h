#pragma once
// Reading JSON text that comes from outside the app: the tools' files, the state file, documents
// the sites serve, the page's messages. Nothing in such a text can crash the app or make reading
// it slower than linear. Free of C++23 library types, so the fuzzing build (clang 14, whose
// standard library has no std::expected) compiles it too; the rest of the app calls read_json
// (bridge/json_reader.h).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace qv {

// The deepest nesting of objects and arrays any JSON the app reads may have. Every walk of a
// value (copying, comparing, rendering) recurses once per level, so this bounds the stack.
inline constexpr std::size_t kMaxJsonDepth = 512;

// The deepest nesting accepted in the tools' files and the sites' documents: one level less,
// because the state file keeps a settings value one level deeper ({"claude_cli": {"previous":
// {NAME: value}}}) than the settings file held it ({"env": {NAME: value}}), and the state file
// must read back whatever the app accepted.
inline constexpr std::size_t kMaxDocumentDepth = kMaxJsonDepth - 1;

// What reading a text gave: the value, or (value empty) why the text holds none.
struct JsonReading {
  std::optional<Json> value;
  std::string error;
};

// What a key given twice in one object does: the last value wins (as most readers have it), or the
// text is refused (where a silent choice between two values could lose one).
enum class DuplicateKeys { keep_last, refuse };

// The value `text` holds, or why it is not one: a syntax error, a NUL byte anywhere (the text
// would otherwise end there), nesting deeper than `max_depth`, something after the value. Members
// keep the text's order; a key given twice keeps its first place and takes its last value, unless
// `duplicates` refuses it. Time and memory grow linearly with the text.
JsonReading read_json_text(std::string_view text, std::size_t max_depth = kMaxJsonDepth,
                           DuplicateKeys duplicates = DuplicateKeys::keep_last);

}  // namespace qv
