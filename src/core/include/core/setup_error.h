#pragma once
// The one failure record every command (except sign-up) rejects with.
// The Portuguese message is composed only when the error is written to the bridge.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json.h"
#include "core/native_text.h"

namespace qv {

enum class ErrorKind : std::uint8_t {
  io,
  invalid_existing,
  invalid_remote_config,
  install_failed,
  install_timeout,
  unsupported,
  keystore,
  registry,
  no_key,
  invalid_key,
  paths,
  probe,
  not_installed,
  needs_admin,
  in_use,
  failed,
  open_failed,
};

inline constexpr int kErrorKindCount = 17;

std::string_view to_string(ErrorKind kind);
// Kinds whose bridge record always carries `leftovers`.
bool carries_leftovers(ErrorKind kind);

class SetupError {
 public:
  // What a detail may be: a plain value (a path, a name, a system's own message) or a sentence
  // of our own.
  using Detail = std::variant<std::monostate, std::string, NativeText>;

  // A kind whose message is its fixed text alone (or text + detail when a detail is given).
  static SetupError of(ErrorKind kind, std::string detail = {});
  static SetupError of(ErrorKind kind, NativeText detail);
  // `io` failure: "Falha ao acessar o arquivo: PATH (SYSTEM TEXT)".
  static SetupError io(std::string path, std::string system_text);
  static SetupError io(std::string path, NativeText reason);

  ErrorKind kind() const { return kind_; }
  // The detail in Portuguese (for io: the system text); empty when there is none.
  std::string detail() const;
  const std::vector<std::string>& leftovers() const { return leftovers_; }
  void set_leftovers(std::vector<std::string> paths) { leftovers_ = std::move(paths); }

  // The message as a catalogue key and its values.
  NativeText text() const;
  // The composed, ready-to-show Portuguese sentence.
  std::string message() const;
  // {"kind", "message", "leftovers"?, "code", "params"} in that order.
  Json to_json() const;

  friend bool operator==(const SetupError&, const SetupError&) = default;

 private:
  // The detail is built in place as its own alternative, so no variant is moved on the way.
  template <typename Alternative>
  SetupError(ErrorKind kind, Alternative detail, std::string path)
      : kind_(kind),
        detail_(std::in_place_type<Alternative>, std::move(detail)),
        path_(std::move(path)) {}

  ErrorKind kind_;
  Detail detail_;     // for io: the system error text
  std::string path_;  // io only
  std::vector<std::string> leftovers_;
};

template <typename T>
using Result = std::expected<T, SetupError>;

using Status = Result<void>;

inline std::unexpected<SetupError> fail(ErrorKind kind, std::string detail = {}) {
  return std::unexpected(SetupError::of(kind, std::move(detail)));
}

inline std::unexpected<SetupError> fail(ErrorKind kind, NativeText detail) {
  return std::unexpected(SetupError::of(kind, std::move(detail)));
}

}  // namespace qv
