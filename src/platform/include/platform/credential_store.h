#pragma once
// The operating system's secure storage for one secret per entry: the Windows Credential Manager,
// the Secret Service on Linux. Entries are named by a service and an account; the secret travels
// as UTF-8 text.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace qv::platform {

struct CredentialEntry {
  std::string service;  // e.g. the application's name
  std::string account;  // e.g. "api-key"

  // "<account>.<service>": the Credential Manager's target name and the Secret Service label.
  std::string target_name() const { return account + "." + service; }
};

enum class CredentialFailure : std::uint8_t {
  unreachable,  // there is no store to talk to (no logon session store, no Secret Service)
  not_text,     // the stored secret cannot be decoded as text
  other,        // the store answered with an error
};

struct CredentialError {
  CredentialFailure kind = CredentialFailure::other;
  // The store's own words for the problem, never containing the secret.
  std::string description;
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // The stored secret, or nullopt when the entry does not exist.
  virtual std::expected<std::optional<std::string>, CredentialError> read(
      const CredentialEntry& entry) = 0;
  // Creates the entry or replaces its secret. A failed write leaves the earlier secret in place.
  virtual std::expected<void, CredentialError> write(const CredentialEntry& entry,
                                                     std::string_view secret) = 0;
  // Deletes the entry; an entry that does not exist is not an error.
  virtual std::expected<void, CredentialError> remove(const CredentialEntry& entry) = 0;
};

// The operating system's store. Safe to use from any thread.
CredentialStore& system_credential_store();

}  // namespace qv::platform
