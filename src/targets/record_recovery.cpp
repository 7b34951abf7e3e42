#include "targets/record_recovery.h"

namespace qv {

NativeText recovered_from_backup_warning(std::string_view backup) {
  return NativeText(TextCode::warning_recovered_from_backup,
                    {{"backup", Json(std::string(backup))}});
}

NativeText not_recovered_warning(const std::optional<std::string>& removal_backup,
                                 const std::optional<std::string>& restore_from) {
  if (restore_from) {
    return NativeText(TextCode::warning_not_recovered_restore_from,
                      {{"backup", Json(*restore_from)}});
  }
  if (!removal_backup) return NativeText(TextCode::warning_not_recovered);
  return NativeText(TextCode::warning_not_recovered_backup_kept,
                    {{"backup", Json(*removal_backup)}});
}

NativeText entry_not_deleted_warning(std::string_view file, std::string_view reason) {
  return NativeText(TextCode::warning_entry_not_deleted,
                    {{"file", Json(std::string(file))}, {"reason", Json(std::string(reason))}});
}

NativeText state_not_updated_warning(const SetupError& error) {
  return NativeText(TextCode::warning_state_not_updated, {{"reason", Json(error.message())}});
}

}  // namespace qv
