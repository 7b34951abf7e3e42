#pragma once
// "Copiar informações para o suporte": the summary composed from what the app detects now.

#include <optional>
#include <string>

#include "commands/command.h"
#include "commands/support_summary.h"
#include "targets/target_registry.h"

namespace qv {

class KeyStore;

// The offered tools as detected now, the machine, the stored key's mask, Git for Windows, the
// failure the page showed last (`last_failure`) and the newest install log's last lines.
Result<SupportSummary> support_summary(const BrandProfile& brand, const TargetRegistry& targets,
                                       KeyStore& keys,
                                       const std::optional<std::string>& last_failure);

// support_summary, with the optional `lastFailure` text.
void register_support_commands(CommandTable& table, const TargetRegistry& targets);

}  // namespace qv
