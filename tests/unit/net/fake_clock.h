#pragma once
// A clock whose time moves only when someone sleeps; every pause is recorded.

#include <vector>

#include "net/clock.h"

namespace qv::testing {

class FakeClock final : public net::Clock {
 public:
  time_point now() override { return now_; }
  void sleep_for(net::Millis pause) override {
    sleeps.push_back(pause);
    now_ += pause;
  }
  void advance(net::Millis by) { now_ += by; }

  std::vector<net::Millis> sleeps;

 private:
  time_point now_{};
};

}  // namespace qv::testing
