#pragma once
// A credential store in memory, for tests of code that keeps the key: entries by target name, and
// failures scripted per operation so each error path can be reached.

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/credential_store.h"

namespace qv::testing {

class MemoryCredentialStore final : public platform::CredentialStore {
 public:
  enum class Operation { read, write, remove };

  std::expected<std::optional<std::string>, platform::CredentialError> read(
      const platform::CredentialEntry& entry) override {
    std::lock_guard lock(mutex_);
    ++reads_;
    if (auto failure = take_failure(Operation::read)) return std::unexpected(*failure);
    auto found = entries_.find(entry.target_name());
    if (found == entries_.end()) return std::optional<std::string>();
    return found->second;
  }

  std::expected<void, platform::CredentialError> write(const platform::CredentialEntry& entry,
                                                       std::string_view secret) override {
    std::lock_guard lock(mutex_);
    ++writes_;
    if (auto failure = take_failure(Operation::write)) return std::unexpected(*failure);
    entries_[entry.target_name()] = std::string(secret);
    return {};
  }

  std::expected<void, platform::CredentialError> remove(
      const platform::CredentialEntry& entry) override {
    std::lock_guard lock(mutex_);
    ++removes_;
    if (auto failure = take_failure(Operation::remove)) return std::unexpected(*failure);
    entries_.erase(entry.target_name());
    return {};
  }

  // Every later call of `operation` fails with `error` until cleared with nullopt.
  void fail(Operation operation, std::optional<platform::CredentialError> error) {
    std::lock_guard lock(mutex_);
    failures_[operation] = std::move(error);
  }

  // Puts a secret in place directly, as another program could have (it need not be valid text).
  void put(const platform::CredentialEntry& entry, std::string secret) {
    std::lock_guard lock(mutex_);
    entries_[entry.target_name()] = std::move(secret);
  }

  std::optional<std::string> stored(const platform::CredentialEntry& entry) const {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(entry.target_name());
    if (found == entries_.end()) return std::nullopt;
    return found->second;
  }

  int reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
  }
  int writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
  }
  int removes() const {
    std::lock_guard lock(mutex_);
    return removes_;
  }

 private:
  std::optional<platform::CredentialError> take_failure(Operation operation) const {
    auto found = failures_.find(operation);
    return found == failures_.end() ? std::nullopt : found->second;
  }

  mutable std::mutex mutex_;
  std::map<std::string, std::string> entries_;
  std::map<Operation, std::optional<platform::CredentialError>> failures_;
  int reads_ = 0;
  int writes_ = 0;
  int removes_ = 0;
};

}  // namespace qv::testing
