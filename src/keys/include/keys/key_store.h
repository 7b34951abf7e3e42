#pragma once
// The user's Quorvane key in the operating system's credential store. Every operation reads or
// writes the entry afresh (nothing is cached), blocks, and may run on any thread.

#include <optional>
#include <string>
#include <string_view>

#include "core/setup_error.h"
#include "platform/credential_store.h"

namespace qv {

// A stored key may be at most this many UTF-16 code units (the Credential Manager's 2560 bytes).
inline constexpr std::size_t kMaxKeyUtf16Units = 1280;

class KeyStore {
 public:
  KeyStore(platform::CredentialStore& store, platform::CredentialEntry entry)
      : store_(&store), entry_(std::move(entry)) {}

  // The entry of this build: service `app_name` of the brand profile, account "api-key".
  static platform::CredentialEntry brand_entry();

  // The stored key; nullopt when there is none (not a failure).
  Result<std::optional<std::string>> load_key() const;
  // Stores `key`, replacing any stored key. A key too long for the store is refused before
  // anything is written; a failure leaves the earlier key in place.
  Status save_key(std::string_view key) const;
  // Removes the stored key; having none is success.
  Status clear_key() const;
  // The stored key; `no_key` when there is none.
  Result<std::string> require_key() const;

  const platform::CredentialEntry& entry() const { return entry_; }

 private:
  platform::CredentialStore* store_;
  platform::CredentialEntry entry_;
};

// The key store every command uses: the operating system's store under the brand's entry, or the
// one a ScopedKeyStore installed.
KeyStore& system_key_store();

// Test seam: while alive, system_key_store() answers a key store over `store` (same entry).
// Install it before the commands under test run; guards nest and must end in reverse order.
class ScopedKeyStore {
 public:
  explicit ScopedKeyStore(platform::CredentialStore& store);
  ~ScopedKeyStore();
  ScopedKeyStore(const ScopedKeyStore&) = delete;
  ScopedKeyStore& operator=(const ScopedKeyStore&) = delete;

  KeyStore& key_store() { return key_store_; }

 private:
  KeyStore key_store_;
  KeyStore* previous_;
};

}  // namespace qv
