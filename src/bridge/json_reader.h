#pragma once
// Reading JSON text that comes from outside the app: the tools' files, the state file, documents
// the sites serve, the page's messages. Nothing in such a text can crash the app or make reading
// it slower than linear.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "bridge/json.h"

namespace qv {

// The deepest nesting of objects and arrays any JSON the app reads may have. Every walk of a
// value (copying, comparing, rendering) recurses once per level, so this bounds the stack.
inline constexpr std::size_t kMaxJsonDepth = 512;

// The deepest nesting accepted in the tools' files and the sites' documents: one level less,
// because the state file keeps a settings value one level deeper ({"claude_cli": {"previous":
// {NAME: value}}}) than the settings file held it ({"env": {NAME: value}}), and the state file
// must read back whatever the app accepted.
inline constexpr std::size_t kMaxDocumentDepth = kMaxJsonDepth - 1;

// The value `text` holds, or why it is not one: a syntax error, a NUL byte anywhere (the text
// would otherwise end there), nesting deeper than `max_depth`, something after the value. Members
// keep the text's order; a key given twice keeps its first place and takes its last value. Time
// and memory grow linearly with the text.
std::expected<Json, std::string> read_json(std::string_view text,
                                           std::size_t max_depth = kMaxJsonDepth);

}  // namespace qv
