#include "core/setup_error.h"

#include <array>

namespace qv {
namespace {

constexpr std::array<std::string_view, kErrorKindCount> kNames{
    "io",
    "invalid_existing",
    "invalid_remote_config",
    "install_failed",
    "install_timeout",
    "unsupported",
    "keystore",
    "registry",
    "no_key",
    "invalid_key",
    "paths",
    "probe",
    "not_installed",
    "needs_admin",
    "in_use",
    "failed",
    "open_failed",
};

// Kinds whose message is the fixed text alone, whatever detail a caller attached.
bool text_alone(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::install_timeout:
    case ErrorKind::unsupported:
    case ErrorKind::no_key:
    case ErrorKind::paths:
    case ErrorKind::not_installed:
    case ErrorKind::needs_admin:
    case ErrorKind::in_use:
      return true;
    default:
      return false;
  }
}

// The kind's text alone: the kinds' keys follow the enumeration order.
TextCode alone_code(ErrorKind kind) {
  return static_cast<TextCode>(kind);
}

// The kind's text, ": " and the detail.
TextCode detail_code(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::invalid_existing:
      return TextCode::error_invalid_existing_detail;
    case ErrorKind::invalid_remote_config:
      return TextCode::error_invalid_remote_config_detail;
    case ErrorKind::keystore:
      return TextCode::error_keystore_detail;
    case ErrorKind::registry:
      return TextCode::error_registry_detail;
    case ErrorKind::probe:
      return TextCode::error_probe_detail;
    case ErrorKind::failed:
      return TextCode::error_failed_detail;
    case ErrorKind::open_failed:
      return TextCode::error_open_failed_detail;
    default:
      return TextCode::error_install_failed_detail;
  }
}

Json value_of(const SetupError::Detail& detail) {
  if (const auto* text = std::get_if<NativeText>(&detail)) return text->to_json();
  if (const auto* plain = std::get_if<std::string>(&detail)) return *plain;
  return "";
}

}  // namespace

std::string_view to_string(ErrorKind kind) {
  return kNames.at(static_cast<std::size_t>(kind));
}

bool carries_leftovers(ErrorKind kind) {
  return kind == ErrorKind::needs_admin || kind == ErrorKind::in_use || kind == ErrorKind::failed;
}

SetupError SetupError::of(ErrorKind kind, std::string detail) {
  if (detail.empty()) return SetupError(kind, std::monostate{}, {});
  return SetupError(kind, std::move(detail), {});
}

SetupError SetupError::of(ErrorKind kind, NativeText detail) {
  return SetupError(kind, std::move(detail), {});
}

SetupError SetupError::io(std::string path, std::string system_text) {
  return SetupError(ErrorKind::io, std::move(system_text), std::move(path));
}

SetupError SetupError::io(std::string path, NativeText reason) {
  return SetupError(ErrorKind::io, std::move(reason), std::move(path));
}

std::string SetupError::detail() const {
  return portuguese_of(value_of(detail_));
}

NativeText SetupError::text() const {
  if (kind_ == ErrorKind::io) {
    return NativeText(TextCode::error_io, {{"path", path_}, {"system", value_of(detail_)}});
  }
  if (kind_ == ErrorKind::invalid_key) {
    if (const auto* text = std::get_if<NativeText>(&detail_)) return *text;
    return NativeText(TextCode::error_invalid_key, {{"detail", value_of(detail_)}});
  }
  if (text_alone(kind_) || std::holds_alternative<std::monostate>(detail_)) {
    return NativeText(alone_code(kind_));
  }
  return NativeText(detail_code(kind_), {{"detail", value_of(detail_)}});
}

std::string SetupError::message() const {
  return text().portuguese();
}

Json SetupError::to_json() const {
  const NativeText wording = text();
  const Json words = wording.to_json();
  Json out;
  out["kind"] = std::string(to_string(kind_));
  out["message"] = wording.portuguese();
  if (carries_leftovers(kind_)) out["leftovers"] = leftovers_;
  out["code"] = words.at("code");
  out["params"] = words.at("params");
  return out;
}

}  // namespace qv
