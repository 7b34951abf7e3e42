#pragma once
// The progress sink of every native test: keeps each event and each address it was asked to open,
// and can be told to fail opening. Tests that only need a sink hand one over and ignore it.

#include <expected>
#include <mutex>
#include <string>
#include <vector>

#include "core/progress.h"

namespace qv::testing {

class RecordingSink final : public ProgressSink {
 public:
  using ProgressSink::emit;
  void emit(const ProgressEvent& event) override {
    std::lock_guard lock(mutex_);
    events.push_back(event);
  }
  std::expected<void, std::string> open_url(const std::string& address) override {
    std::lock_guard lock(mutex_);
    opened.push_back(address);
    if (!open_error.empty()) return std::unexpected(open_error);
    return {};
  }

  // The events as "step:message", in the order sent.
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.reserve(events.size());
    for (const ProgressEvent& event : events) {
      out.push_back(std::string(to_string(event.step)) + ":" + event.message);
    }
    return out;
  }

  std::vector<ProgressEvent> events;
  std::vector<std::string> opened;
  std::string open_error;  // non-empty: open_url fails with this text

 private:
  mutable std::mutex mutex_;
};

}  // namespace qv::testing
