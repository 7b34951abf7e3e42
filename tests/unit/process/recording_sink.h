#pragma once
// A progress sink that keeps what it was given, and an opener that can be told to fail.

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

  std::vector<ProgressEvent> events;
  std::vector<std::string> opened;
  std::string open_error;  // non-empty: open_url fails with this text

 private:
  std::mutex mutex_;
};

}  // namespace qv::testing
