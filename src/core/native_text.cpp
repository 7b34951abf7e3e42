#include "core/native_text.h"

#include <algorithm>
#include <array>
#include <cassert>

namespace qv {
namespace {

using enum TextCode;

constexpr std::array kTemplates{
    TextTemplate{error_io, "native.error.io", "Falha ao acessar o arquivo: {path} ({system})"},
    TextTemplate{error_invalid_existing, "native.error.invalid_existing",
                 "O arquivo existente não é válido e não foi alterado. Corrija ou renomeie o "
                 "arquivo e tente de novo"},
    TextTemplate{error_invalid_remote_config, "native.error.invalid_remote_config",
                 "A configuração baixada está incompleta"},
    TextTemplate{error_install_failed, "native.error.install_failed", "A instalação falhou"},
    TextTemplate{error_install_timeout, "native.error.install_timeout",
                 "A instalação excedeu o tempo limite e foi interrompida"},
    TextTemplate{error_unsupported, "native.error.unsupported",
                 "Esta operação só está disponível no Windows"},
    TextTemplate{error_keystore, "native.error.keystore",
                 "Falha ao acessar o Gerenciador de Credenciais do Windows"},
    TextTemplate{error_registry, "native.error.registry",
                 "Falha ao gravar a variável de ambiente do usuário"},
    TextTemplate{error_no_key, "native.error.no_key",
                 "Nenhuma chave Quorvane salva. Crie a conta ou cole sua chave"},
    // The checking text alone; checks of our own carry a key of their own instead.
    TextTemplate{error_invalid_key, "native.error.invalid_key", "{detail}"},
    TextTemplate{error_paths, "native.error.paths",
                 "Não foi possível localizar a pasta do usuário"},
    TextTemplate{error_probe, "native.error.probe", "Falha ao preparar a verificação da chave"},
    TextTemplate{error_not_installed, "native.error.not_installed",
                 "A ferramenta não está instalada"},
    TextTemplate{error_needs_admin, "native.error.needs_admin",
                 "A desinstalação exige permissão de administrador. Execute o Quorvane Setup "
                 "como administrador ou remova pelo Windows"},
    TextTemplate{error_in_use, "native.error.in_use",
                 "A ferramenta está em uso. Feche-a por completo e tente de novo"},
    TextTemplate{error_failed, "native.error.failed", "A desinstalação falhou"},
    TextTemplate{error_open_failed, "native.error.open_failed",
                 "Não foi possível abrir a ferramenta"},
    TextTemplate{error_invalid_existing_detail, "native.error.invalid_existing.detail",
                 "O arquivo existente não é válido e não foi alterado. Corrija ou renomeie o "
                 "arquivo e tente de novo: {detail}"},
    TextTemplate{error_invalid_remote_config_detail, "native.error.invalid_remote_config.detail",
                 "A configuração baixada está incompleta: {detail}"},
    TextTemplate{error_install_failed_detail, "native.error.install_failed.detail",
                 "A instalação falhou: {detail}"},
    TextTemplate{error_keystore_detail, "native.error.keystore.detail",
                 "Falha ao acessar o Gerenciador de Credenciais do Windows: {detail}"},
    TextTemplate{error_registry_detail, "native.error.registry.detail",
                 "Falha ao gravar a variável de ambiente do usuário: {detail}"},
    TextTemplate{error_probe_detail, "native.error.probe.detail",
                 "Falha ao preparar a verificação da chave: {detail}"},
    TextTemplate{error_failed_detail, "native.error.failed.detail",
                 "A desinstalação falhou: {detail}"},
    TextTemplate{error_open_failed_detail, "native.error.open_failed.detail",
                 "Não foi possível abrir a ferramenta: {detail}"},
    TextTemplate{detail_still_installed, "native.detail.stillInstalled",
                 "A ferramenta continua instalada depois da desinstalação"},
    TextTemplate{detail_codex_too_old, "native.detail.codexTooOld",
                 "O Codex CLI instalado é antigo demais para o perfil da Vantrel e a atualização "
                 "falhou"},
    TextTemplate{detail_interrupted, "native.detail.interrupted",
                 "A tarefa em segundo plano foi interrompida"},
    TextTemplate{detail_install_log, "native.detail.installLog", "{lines} ({log})"},
    TextTemplate{key_empty, "native.key.empty", "A chave está vazia"},
    TextTemplate{key_example, "native.key.example",
                 "Essa chave é um exemplo. Cole a chave real que começa com sk-"},
    TextTemplate{key_already_stored, "native.key.alreadyStored",
                 "Já existe uma chave guardada neste computador"},
    TextTemplate{key_found_inactive, "native.key.foundInactive",
                 "A chave encontrada nas ferramentas não está ativa, então não foi guardada"},
    TextTemplate{key_control_character, "native.key.controlCharacter",
                 "A chave tem um caractere invisível (quebra de linha, tabulação ou outro "
                 "caractere de controle). Copie a chave de novo, sem nada além dela"},
    TextTemplate{warning_built_in_config, "native.warning.builtInConfig",
                 "Não foi possível baixar a configuração do site; usada a configuração embutida "
                 "({error})"},
    TextTemplate{warning_api_key_conflict, "native.warning.apiKeyConflict",
                 "A variável ANTHROPIC_API_KEY está definida e pode conflitar. Remova-a e rode "
                 "/logout no Claude Code"},
    TextTemplate{warning_not_yet_found, "native.warning.notYetFound",
                 "Instalado, mas o comando ainda não foi encontrado. Abra um novo terminal"},
    TextTemplate{warning_reopen_app, "native.warning.reopenApp",
                 "Feche o aplicativo por completo e abra de novo para aplicar a configuração"},
    TextTemplate{warning_opened_page, "native.warning.openedPage",
                 "Instalação automática indisponível; página oficial aberta no navegador"},
    TextTemplate{warning_key_variable_kept, "native.warning.keyVariableKept",
                 "A variável {variable} foi mantida porque outro alvo ainda a usa"},
    TextTemplate{warning_recovered_from_backup, "native.warning.recoveredFromBackup",
                 "O registro dos valores anteriores não pôde ser lido; eles foram recuperados da "
                 "cópia de segurança {backup}"},
    TextTemplate{warning_not_recovered, "native.warning.notRecovered",
                 "O registro dos valores anteriores não pôde ser lido e nenhuma cópia de segurança "
                 "anterior à configuração foi encontrada: só a configuração da Quorvane foi "
                 "removida"},
    TextTemplate{warning_not_recovered_backup_kept, "native.warning.notRecoveredBackupKept",
                 "O registro dos valores anteriores não pôde ser lido e nenhuma cópia de segurança "
                 "anterior à configuração foi encontrada: só a configuração da Quorvane foi "
                 "removida. O arquivo como estava antes da remoção ficou em {backup}"},
    TextTemplate{warning_entry_not_deleted, "native.warning.entryNotDeleted",
                 "Não foi possível apagar o arquivo {file} ({reason}). Apague-o você mesmo: ele "
                 "guarda uma chave"},
    TextTemplate{warning_not_recovered_restore_from, "native.warning.notRecoveredRestoreFrom",
                 "O registro dos valores anteriores não pôde ser lido e não é possível saber quais "
                 "valores você tinha logo antes da configuração: só a configuração da Quorvane foi "
                 "removida. Se precisar dos valores de antes, eles podem estar na cópia de "
                 "segurança {backup}"},
    TextTemplate{warning_state_set_aside, "native.warning.stateSetAside",
                 "O registro de valores anteriores estava ilegível e foi guardado à parte em "
                 "{path}"},
    TextTemplate{warning_state_not_updated, "native.warning.stateNotUpdated",
                 "A configuração foi removida, mas o registro de valores anteriores não pôde ser "
                 "atualizado ({reason})"},
    TextTemplate{warning_entry_renamed_keeps_key, "native.warning.entryRenamedKeepsKey",
                 "A entrada \"{name}\" do aplicativo Claude ({file}) ainda guarda a chave que "
                 "saiu deste computador e não foi alterada porque foi renomeada. Remova-a no "
                 "aplicativo se não a quiser mais"},
    TextTemplate{
        warning_settings_link, "native.warning.settingsLink",
        "O arquivo {file} é um link; a configuração foi gravada no arquivo para o qual ele "
        "aponta, {target}"},
    TextTemplate{warning_older_terminals, "native.warning.olderTerminals",
                 "Terminais abertos antes de agora ainda não encontram o comando claude; abra um "
                 "novo terminal para usá-lo"},
    TextTemplate{warning_path_not_updated, "native.warning.pathNotUpdated",
                 "Não foi possível pôr a pasta {folder} no Path do usuário ({error}); um terminal "
                 "novo pode não encontrar o comando claude"},
    TextTemplate{warning_path_not_restored, "native.warning.pathNotRestored",
                 "Não foi possível tirar a pasta {folder} do Path do usuário ({error})"},
    TextTemplate{progress_detecting, "native.progress.detecting",
                 "Verificando se já está instalado"},
    TextTemplate{progress_installing, "native.progress.installing", "Instalando"},
    TextTemplate{progress_upgrading_codex, "native.progress.upgradingCodex",
                 "Atualizando o Codex CLI"},
    TextTemplate{progress_installed, "native.progress.installed", "Instalação concluída"},
    TextTemplate{progress_opening_page, "native.progress.openingPage",
                 "Abrindo a página oficial de instalação"},
    TextTemplate{progress_uninstalling, "native.progress.uninstalling", "Desinstalando"},
    TextTemplate{progress_uninstalled, "native.progress.uninstalled", "Desinstalação concluída"},
    TextTemplate{progress_unconfiguring, "native.progress.unconfiguring",
                 "Removendo a configuração da Quorvane"},
    TextTemplate{progress_unconfigured, "native.progress.unconfigured", "Configuração removida"},
    TextTemplate{detail_folder_missing, "native.detail.folderMissing",
                 "A pasta {folder} não existe. Escolha outra pasta"},
    TextTemplate{detail_folder_is_home, "native.detail.folderIsHome",
                 "A pasta pessoal ({folder}) não serve como pasta de projeto: escolha ou crie uma "
                 "pasta dentro dela"},
    TextTemplate{detail_folder_name, "native.detail.folderName",
                 "O nome de pasta \"{name}\" não serve. Use um nome sem barras nem os sinais : * ? "
                 "\" < > |"},
    TextTemplate{detail_folder_chooser, "native.detail.folderChooser",
                 "A janela de escolha de pasta não abriu ({system})"},
};

static_assert(
    [] {
      for (std::size_t i = 0; i < kTemplates.size(); ++i) {
        if (static_cast<std::size_t>(kTemplates[i].code) != i) return false;
      }
      return true;
    }(),
    "templates follow the enumeration order");

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Calls `on_text` for the literal runs and `on_name` for each "{name}", in order.
template <typename OnText, typename OnName>
void walk_template(std::string_view text, OnText on_text, OnName on_name) {
  std::size_t at = 0;
  while (at < text.size()) {
    const auto open = text.find('{', at);
    if (open == std::string_view::npos) break;
    auto close = open + 1;
    while (close < text.size() && is_name_char(text[close])) ++close;
    if (close < text.size() && text[close] == '}' && close > open + 1) {
      on_text(text.substr(at, open - at));
      on_name(text.substr(open + 1, close - open - 1));
      at = close + 1;
    } else {
      on_text(text.substr(at, open + 1 - at));
      at = open + 1;
    }
  }
  on_text(text.substr(at));
}

const TextTemplate* find_template(std::string_view key) {
  const auto it = std::ranges::find(kTemplates, key, &TextTemplate::key);
  return it == kTemplates.end() ? nullptr : &*it;
}

std::string fill(std::string_view text, const Json& params) {
  std::string out;
  walk_template(
      text, [&](std::string_view literal) { out += literal; },
      [&](std::string_view name) {
        const auto value = params.is_object() ? params.find(name) : params.end();
        if (value == params.end()) {
          out += '{';
          out += name;
          out += '}';
        } else {
          out += portuguese_of(*value);
        }
      });
  return out;
}

}  // namespace

std::span<const TextTemplate> text_templates() {
  return kTemplates;
}

const TextTemplate& text_template(TextCode code) {
  return kTemplates.at(static_cast<std::size_t>(code));
}

std::vector<std::string> placeholders_of(std::string_view text) {
  std::vector<std::string> names;
  walk_template(
      text, [](std::string_view) {},
      [&](std::string_view name) {
        if (std::ranges::find(names, name) == names.end()) names.emplace_back(name);
      });
  return names;
}

NativeText::NativeText(TextCode code, Params params) : code_(code), params_(std::move(params)) {
  // A text built with other values than its words use is a wiring mistake.
  assert(std::ranges::equal(
      placeholders_of(text_template(code).portuguese), params_,
      [](const std::string& name, const auto& param) { return name == param.first; }));
}

Json NativeText::to_json() const {
  Json params = Json::object();
  for (const auto& [name, value] : params_) params[name] = value;
  return Json{{"code", std::string(text_template(code_).key)}, {"params", std::move(params)}};
}

std::string NativeText::portuguese() const {
  return portuguese_of(to_json());
}

std::string portuguese_of(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_object()) {
    const auto code = value.find("code");
    if (code != value.end() && code->is_string()) {
      if (const auto* found = find_template(code->get_ref<const std::string&>())) {
        return fill(found->portuguese, value.value("params", Json::object()));
      }
    }
  }
  return value.dump();
}

}  // namespace qv
