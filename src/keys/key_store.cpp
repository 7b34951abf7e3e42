#include "keys/key_store.h"

#include <atomic>

#include "brand/brand_profile.h"
#include "core/utf8.h"

namespace qv {
namespace {

constexpr std::string_view kUnreachablePrefix = "Couldn't access platform secure storage: ";
constexpr std::string_view kFailurePrefix = "Platform secure storage failure: ";
constexpr std::string_view kNotTextDetail = "Data is not UTF-8 encoded";

SetupError keystore_error(const platform::CredentialError& error) {
  switch (error.kind) {
    case platform::CredentialFailure::unreachable:
      return SetupError::of(ErrorKind::keystore,
                            std::string(kUnreachablePrefix) + error.description);
    case platform::CredentialFailure::not_text:
      return SetupError::of(ErrorKind::keystore, std::string(kNotTextDetail));
    case platform::CredentialFailure::other:
      break;
  }
  return SetupError::of(ErrorKind::keystore, std::string(kFailurePrefix) + error.description);
}

std::string too_long_detail() {
  return "Attribute 'password encoded as UTF-16' is longer than platform limit of " +
         std::to_string(kMaxKeyUtf16Units * 2) + " chars";
}

std::atomic<KeyStore*> g_override{nullptr};

}  // namespace

platform::CredentialEntry KeyStore::brand_entry() {
  return {BrandProfile::compiled_in().app_name, "api-key"};
}

Result<std::optional<std::string>> KeyStore::load_key() const {
  auto stored = store_->read(entry_);
  if (!stored) return std::unexpected(keystore_error(stored.error()));
  // The entry may have been written by another program; only text is a key.
  if (stored->has_value() && !utf8::is_valid(**stored)) {
    return std::unexpected(keystore_error({platform::CredentialFailure::not_text, {}}));
  }
  return std::move(*stored);
}

Status KeyStore::save_key(std::string_view key) const {
  if (!utf8::is_valid(key)) {
    return std::unexpected(keystore_error({platform::CredentialFailure::not_text, {}}));
  }
  if (utf8::utf16_length(key) > kMaxKeyUtf16Units)
    return fail(ErrorKind::keystore, too_long_detail());
  auto written = store_->write(entry_, key);
  if (!written) return std::unexpected(keystore_error(written.error()));
  return {};
}

Status KeyStore::clear_key() const {
  auto removed = store_->remove(entry_);
  if (!removed) return std::unexpected(keystore_error(removed.error()));
  return {};
}

Result<std::string> KeyStore::require_key() const {
  auto key = load_key();
  if (!key) return std::unexpected(std::move(key.error()));
  if (!key->has_value()) return fail(ErrorKind::no_key);
  return std::move(**key);
}

KeyStore& system_key_store() {
  if (KeyStore* injected = g_override.load(std::memory_order_acquire)) return *injected;
  static KeyStore store(platform::system_credential_store(), KeyStore::brand_entry());
  return store;
}

ScopedKeyStore::ScopedKeyStore(platform::CredentialStore& store)
    : key_store_(store, KeyStore::brand_entry()),
      previous_(g_override.exchange(&key_store_, std::memory_order_acq_rel)) {}

ScopedKeyStore::~ScopedKeyStore() {
  g_override.store(previous_, std::memory_order_release);
}

}  // namespace qv
