#include "core/json_reader.h"

#include <utility>

namespace qv {

std::expected<Json, std::string> read_json(std::string_view text, std::size_t max_depth) {
  auto reading = read_json_text(text, max_depth);
  if (!reading.value) return std::unexpected(std::move(reading.error));
  return std::move(*reading.value);
}

}  // namespace qv
