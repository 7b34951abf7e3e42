#pragma once
// Reading the process environment.

#include <optional>
#include <string>
#include <string_view>

namespace qv::platform {

// The variable's value as UTF-8, or nullopt when it is not set. An empty value is returned as
// such; callers decide what empty means.
std::optional<std::string> environment_variable(std::string_view name);

}  // namespace qv::platform
