#include "targets/record_recovery.h"

namespace qv {

std::string recovered_from_backup_warning(std::string_view backup) {
  return std::string(kRecoveredFromBackupWarning) + std::string(backup);
}

std::string not_recovered_warning(const std::optional<std::string>& removal_backup) {
  std::string text(kNotRecoveredWarning);
  if (removal_backup) text += std::string(kNotRecoveredBackupPart) + *removal_backup;
  return text;
}

std::string entry_not_deleted_warning(std::string_view file, std::string_view reason) {
  return std::string(kEntryNotDeletedWarning) + std::string(file) + " (" + std::string(reason) +
         "). Apague-o você mesmo: ele guarda uma chave";
}

}  // namespace qv
