#pragma once
// JSON as it travels on the bridge: ordered members, invalid UTF-8 never fatal.

#include <string>

#include <nlohmann/json.hpp>

namespace qv {

using Json = nlohmann::ordered_json;

// Compact one-line text; invalid UTF-8 in strings is replaced rather than thrown on.
inline std::string to_wire(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace qv
