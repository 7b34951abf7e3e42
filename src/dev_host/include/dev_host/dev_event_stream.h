#pragma once
// Native events for browsers connected to `quorvane-setup-dev serve`: every connected page has a
// queue of server-sent-event blocks that its stream drains.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/progress.h"

namespace qv::dev {

class EventStream final : public EventChannel {
 public:
  class Subscriber {
   public:
    // The next block ("event: NAME\ndata: JSON\n\n"), or nullopt after `wait` without one.
    std::optional<std::string> next(std::chrono::milliseconds wait);

   private:
    friend class EventStream;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::string> blocks_;
  };

  std::shared_ptr<Subscriber> subscribe();
  void unsubscribe(const std::shared_ptr<Subscriber>& subscriber);

  // Fails when no page is connected: the event reached nobody.
  std::expected<void, std::string> send_event(std::string_view name, const Json& payload) override;

 private:
  std::mutex mutex_;
  std::list<std::shared_ptr<Subscriber>> subscribers_;
};

}  // namespace qv::dev
