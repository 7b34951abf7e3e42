#pragma once
// Reading JSON text that comes from outside the app, as a value or the reason it is none.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "core/json_text.h"

namespace qv {

// read_json_text, with its failure as a value.
std::expected<Json, std::string> read_json(std::string_view text,
                                           std::size_t max_depth = kMaxJsonDepth);

}  // namespace qv
