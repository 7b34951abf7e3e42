#pragma once
// The eight target commands: what each sends around its target's work, how detection is
// decided, how the key for a configuration is settled, and how uninstall leftovers are attached.

#include <optional>
#include <string>

#include "commands/command.h"
#include "targets/target_registry.h"

namespace qv {

class KeyStore;

// The stored key, or none when the store holds none or could not be read (said on standard error).
std::optional<std::string> key_for_detection(KeyStore& keys);
Result<DetectReport> detect_target(ToolTarget& target, KeyStore& keys);
// With the stored key already read, for callers that detect several tools at once.
Result<DetectReport> detect_target(ToolTarget& target, const std::optional<std::string>& stored);
// `detecting` is sent by the caller before the work starts.
Result<InstallReport> install_target(ToolTarget& target, ProgressSink& progress);
Result<ConfigureReport> configure_target(ToolTarget& target, KeyStore& keys,
                                         const std::optional<std::string>& api_key,
                                         ProgressSink& progress);
Result<ConfigureReport> unconfigure_target(ToolTarget& target, ProgressSink& progress);
// `uninstalling` is sent by the caller before the work starts.
Result<UninstallReport> uninstall_target(ToolTarget& target, ProgressSink& progress);

// The target named by the call's `id`, or the plain-text argument rejection.
std::expected<ToolTarget*, Rejection> target_argument(const ArgReader& args,
                                                      const BrandProfile& brand,
                                                      const TargetRegistry& targets);

// Commands read the key store afresh on every call (system_key_store()).
void register_target_commands(CommandTable& table, const TargetRegistry& targets);

}  // namespace qv
