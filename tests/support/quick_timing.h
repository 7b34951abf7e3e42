#pragma once
// Limits for tests that run real children: short enough that a hang ends a test quickly, long
// enough for a busy machine; polling fast so waits end soon after what they wait for.

#include <chrono>

#include "system/processes/process_runner.h"

namespace qv::testing {

inline constexpr ProcessTiming kQuickTiming{.install_limit = std::chrono::seconds(5),
                                            .script_limit = std::chrono::seconds(5),
                                            .captured_wait = std::chrono::seconds(5),
                                            .poll_interval = std::chrono::milliseconds(20),
                                            .tick_interval = std::chrono::seconds(5)};

}  // namespace qv::testing
