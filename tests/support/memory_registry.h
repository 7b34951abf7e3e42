#pragma once
// An in-memory registry for tests: values per hive/key/name, a broadcast counter, and failures
// that can be switched on per operation.

#include <map>
#include <string>
#include <tuple>

#include "platform/registry.h"

namespace qv::testing {

class MemoryRegistry final : public platform::Registry {
 public:
  using Where = std::tuple<platform::RegistryHive, std::string, std::string>;

  std::expected<bool, std::string> key_exists(platform::RegistryHive hive,
                                              std::string_view key) override {
    if (!fail_reads.empty()) return std::unexpected(fail_reads);
    for (const auto& [at, value] : values) {
      if (std::get<0>(at) == hive && std::get<1>(at) == key) return true;
    }
    return false;
  }

  std::expected<std::optional<platform::RegistryValue>, std::string> read(
      platform::RegistryHive hive, std::string_view key, std::string_view name) override {
    if (!fail_reads.empty()) return std::unexpected(fail_reads);
    auto it = values.find(where(hive, key, name));
    if (it == values.end()) return std::optional<platform::RegistryValue>{};
    return std::optional<platform::RegistryValue>(it->second);
  }

  std::expected<void, std::string> write_text(platform::RegistryHive hive, std::string_view key,
                                              std::string_view name,
                                              std::string_view value) override {
    if (!fail_writes.empty()) return std::unexpected(fail_writes);
    values[where(hive, key, name)] = {platform::RegistryType::text, std::string(value), 0, {}};
    return {};
  }

  std::expected<void, std::string> write_expandable_text(platform::RegistryHive hive,
                                                         std::string_view key,
                                                         std::string_view name,
                                                         std::string_view value) override {
    if (!fail_writes.empty()) return std::unexpected(fail_writes);
    values[where(hive, key, name)] = {
        platform::RegistryType::expandable_text, std::string(value), 0, {}};
    return {};
  }

  std::expected<bool, std::string> remove(platform::RegistryHive hive, std::string_view key,
                                          std::string_view name) override {
    if (!fail_removes.empty()) return std::unexpected(fail_removes);
    return values.erase(where(hive, key, name)) > 0;
  }

  void broadcast_environment_change() override { ++broadcasts; }

  // A value of the per-user environment.
  void put_env(std::string name, platform::RegistryValue value) {
    values[where(platform::RegistryHive::current_user, "Environment", name)] = std::move(value);
  }
  const platform::RegistryValue* env(std::string_view name) const {
    auto it = values.find(where(platform::RegistryHive::current_user, "Environment", name));
    return it == values.end() ? nullptr : &it->second;
  }

  std::map<Where, platform::RegistryValue> values;
  int broadcasts = 0;
  std::string fail_reads, fail_writes, fail_removes;  // non-empty: that operation fails so

 private:
  static Where where(platform::RegistryHive hive, std::string_view key, std::string_view name) {
    return {hive, std::string(key), std::string(name)};
  }
};

}  // namespace qv::testing
