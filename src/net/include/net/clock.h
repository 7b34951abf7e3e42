#pragma once
// Time as the service clients see it: retry pauses and budgets go through this, so tests can
// run the production schedule instantly and record every pause.

#include <chrono>

namespace qv::net {

using Millis = std::chrono::milliseconds;

class Clock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  virtual ~Clock() = default;
  virtual time_point now() = 0;
  virtual void sleep_for(Millis pause) = 0;
};

// The monotonic clock and a real sleep.
Clock& system_clock();

}  // namespace qv::net
