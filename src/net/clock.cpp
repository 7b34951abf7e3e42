#include "net/clock.h"

#include <thread>

namespace qv::net {
namespace {

class SteadyClock final : public Clock {
 public:
  time_point now() override { return std::chrono::steady_clock::now(); }
  void sleep_for(Millis pause) override {
    if (pause.count() > 0) std::this_thread::sleep_for(pause);
  }
};

}  // namespace

Clock& system_clock() {
  static SteadyClock clock;
  return clock;
}

}  // namespace qv::net
