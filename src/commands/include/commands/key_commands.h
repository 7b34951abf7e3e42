#pragma once
// The key commands: store, clear and show the key, check keys against the gateway, take over a
// key a tool holds, test a configured tool, and sign out.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/command.h"
#include "keys/key_store.h"
#include "net/key_probe.h"
#include "targets/target_registry.h"

namespace qv {

enum class KeyStatus { ok, trial_ended, rejected, offline, none };
std::string_view to_string(KeyStatus status);

struct KeyStatusReport {
  KeyStatus status = KeyStatus::none;
  std::optional<std::string> key_masked;
  std::optional<std::uint16_t> http_status;

  Json to_json() const;
};

struct TargetCleanup {
  TargetId target;
  std::optional<ConfigureReport> report;
  std::optional<SetupError> error;
};

struct SignOutReport {
  bool key_removed = false;
  std::vector<TargetCleanup> targets;

  Json to_json() const;
};

// How the key commands reach the gateway; tests put a scripted one in.
using KeyProber =
    std::function<Result<ProbeResult>(ProbeMode mode, const std::string& key, bool fresh)>;

// The prober that talks to the brand's gateway.
KeyProber gateway_prober(const BrandProfile& brand);

Result<KeyStatusReport> key_status_of(const std::optional<std::string>& key,
                                      const KeyProber& probe);

Result<std::string> store_api_key(KeyStore& keys, std::string_view api_key);
Result<std::optional<std::string>> stored_api_key(KeyStore& keys);
Result<KeyStatusReport> key_status(KeyStore& keys, const KeyProber& probe);
Result<KeyStatusReport> probe_candidate_key(std::string_view api_key, const KeyProber& probe);
Result<KeyStatusReport> probe_disk_key(ToolTarget& target, const KeyProber& probe);
Result<std::string> adopt_disk_key(ToolTarget& target, KeyStore& keys, const KeyProber& probe);
Result<ProbeResult> probe_key(TargetId id, bool fresh, KeyStore& keys, const KeyProber& probe);
Result<SignOutReport> sign_out(bool remove_from_targets, KeyStore& keys,
                               const TargetRegistry& targets, const BrandProfile& brand,
                               ProgressSink& progress);

// Registers the nine key commands; each reads the key store afresh (system_key_store()).
void register_key_commands(CommandTable& table, const TargetRegistry& targets);

}  // namespace qv
