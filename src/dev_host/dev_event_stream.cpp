#include "dev_host/dev_event_stream.h"

#include "core/json.h"

namespace qv::dev {

std::optional<std::string> EventStream::Subscriber::next(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  if (!ready_.wait_for(lock, wait, [&] { return !blocks_.empty(); })) return std::nullopt;
  std::string block = std::move(blocks_.front());
  blocks_.pop_front();
  return block;
}

std::shared_ptr<EventStream::Subscriber> EventStream::subscribe() {
  auto subscriber = std::make_shared<Subscriber>();
  std::lock_guard lock(mutex_);
  subscribers_.push_back(subscriber);
  return subscriber;
}

void EventStream::unsubscribe(const std::shared_ptr<Subscriber>& subscriber) {
  std::lock_guard lock(mutex_);
  subscribers_.remove(subscriber);
}

std::expected<void, std::string> EventStream::send_event(std::string_view name,
                                                         const Json& payload) {
  const std::string block = "event: " + std::string(name) + "\ndata: " + to_wire(payload) + "\n\n";
  std::lock_guard lock(mutex_);
  if (subscribers_.empty()) return std::unexpected("nenhuma página conectada");
  for (const auto& subscriber : subscribers_) {
    {
      std::lock_guard queue_lock(subscriber->mutex_);
      subscriber->blocks_.push_back(block);
    }
    subscriber->ready_.notify_one();
  }
  return {};
}

}  // namespace qv::dev
