#pragma once
// Runs page calls: looks the command up, runs it on the main thread or on the blocking pool,
// and delivers the answer back through the main thread.

#include <functional>
#include <string_view>

#include "commands/command.h"
#include "core/blocking_pool.h"

namespace qv {

// Posts work to the thread that owns the page (the main thread in the window).
class MainThread {
 public:
  virtual ~MainThread() = default;
  virtual void post(std::function<void()> work) = 0;
};

class Bridge {
 public:
  using Reply = std::function<void(CommandOutcome)>;

  Bridge(const CommandTable& table, BlockingPool& pool, MainThread& main, const BrandProfile& brand,
         EventChannel& events, UrlOpener& urls);

  // Called on the main thread; `reply` runs on the main thread, exactly once.
  void call(std::string_view name, Json args, Reply reply);

  const BrandProfile& brand() const { return brand_; }

 private:
  // Runs a body, turning an escaping exception into the command's interrupted rejection; the
  // words of a standard exception go to standard error.
  CommandOutcome run_guarded(const Command& command, const Json& args);

  const CommandTable& table_;
  BlockingPool& pool_;
  MainThread& main_;
  const BrandProfile& brand_;
  UrlOpener& urls_;
  ShellProgressSink sink_;
};

}  // namespace qv
