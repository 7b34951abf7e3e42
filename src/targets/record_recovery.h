#pragma once
// What removal tells the user when the record of what a configuration replaced could not be read,
// so the user's earlier values had to come from the backups beside the tool's file, or could not.

#include <optional>
#include <string>
#include <string_view>

namespace qv {

inline constexpr std::string_view kRecoveredFromBackupWarning =
    "O registro dos valores anteriores não pôde ser lido; eles foram recuperados da cópia de "
    "segurança ";
inline constexpr std::string_view kNotRecoveredWarning =
    "O registro dos valores anteriores não pôde ser lido e nenhuma cópia de segurança anterior à "
    "configuração foi encontrada: só a configuração da Quorvane foi removida";
inline constexpr std::string_view kNotRecoveredBackupPart =
    ". O arquivo como estava antes da remoção ficou em ";

// The earlier values came from this backup (as the user sees its path).
std::string recovered_from_backup_warning(std::string_view backup);

// They could not be found; `removal_backup` is the copy of the file as it was before this removal.
std::string not_recovered_warning(const std::optional<std::string>& removal_backup);

// A file of ours that the configuration no longer lists could not be deleted.
inline constexpr std::string_view kEntryNotDeletedWarning = "Não foi possível apagar o arquivo ";
std::string entry_not_deleted_warning(std::string_view file, std::string_view reason);

}  // namespace qv
