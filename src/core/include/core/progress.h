#pragma once
// `setup-progress` events and the sink that target operations report through.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "brand/target_id.h"
#include "core/json.h"
#include "core/native_text.h"

namespace qv {

enum class ProgressStep : std::uint8_t {
  detecting,
  installing,
  installed,
  opened_page,
  configuring,
  configured,
  uninstalling,
  uninstalled,
  unconfiguring,
  unconfigured,
};

std::string_view to_string(ProgressStep step);

inline constexpr std::string_view kProgressEventName = "setup-progress";

struct ProgressEvent {
  TargetId target;
  ProgressStep step;
  std::string message;
  std::optional<std::uint64_t> elapsed_secs;
  std::optional<NativeText> text{};  // the message's key; none for the empty message

  // An event whose status text is `text`, in Portuguese and as its key.
  static ProgressEvent of(TargetId target, ProgressStep step, NativeText text,
                          std::optional<std::uint64_t> elapsed_secs = std::nullopt);

  // {"target", "step", "message", "elapsed_secs", "code", "params"}; code null without a text.
  Json to_json() const;
  friend bool operator==(const ProgressEvent&, const ProgressEvent&) = default;
};

// What carries native events to the page; implemented by each shell.
class EventChannel {
 public:
  virtual ~EventChannel() = default;
  // Error text when the shell refuses the event.
  virtual std::expected<void, std::string> send_event(std::string_view name,
                                                      const Json& payload) = 0;
};

// Opens an address in the user's default browser; implemented by each shell.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual std::expected<void, std::string> open_url(const std::string& address) = 0;
};

// Handed to target operations. Usable from any thread, any number of times.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  // Never fails the operation: an undelivered event is reported on stderr only.
  virtual void emit(const ProgressEvent& event) = 0;
  virtual std::expected<void, std::string> open_url(const std::string& address) = 0;

  // An event with the empty status text.
  void emit(TargetId target, ProgressStep step) { emit(ProgressEvent{target, step, {}, {}, {}}); }
  void emit(TargetId target, ProgressStep step, NativeText text,
            std::optional<std::uint64_t> elapsed_secs = std::nullopt) {
    emit(ProgressEvent::of(target, step, std::move(text), elapsed_secs));
  }
};

// The sink bound to a shell's event channel and URL opener.
class ShellProgressSink final : public ProgressSink {
 public:
  ShellProgressSink(EventChannel& events, UrlOpener& opener) : events_(events), opener_(opener) {}
  using ProgressSink::emit;
  void emit(const ProgressEvent& event) override;
  std::expected<void, std::string> open_url(const std::string& address) override {
    return opener_.open_url(address);
  }

 private:
  EventChannel& events_;
  UrlOpener& opener_;
};

}  // namespace qv
