#pragma once
// What a configured tool needs to work: the desktop app's restart that waits, Git for Windows,
// and the summary for the support desk.

#include "commands/command.h"
#include "targets/target_registry.h"

namespace qv {

// After a configuration or removal: a change that needs a restart waits until it is done; one
// that does not (the app is not running) leaves nothing waiting. A record that cannot be written
// costs only the reminder: the line goes to standard error.
void note_restart_after_change(TargetId id, bool restart_required);

// After restart_target: the change is read once the app restarted without a problem.
void note_restarted(TargetId id, bool without_warnings);

// Whether a change of the target waits for the running tool's restart. A waiting change whose
// tool is not running any more is done (its next start reads it) and is forgotten here.
Result<bool> change_waits_for_restart(ToolTarget& target);

// restart_status, detect_git, install_git.
void register_working_commands(CommandTable& table, const TargetRegistry& targets);

}  // namespace qv
