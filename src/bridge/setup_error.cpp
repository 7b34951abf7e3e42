#include "bridge/setup_error.h"

#include <array>

namespace qv {
namespace {

struct KindInfo {
  std::string_view name;
  std::string_view text;
};

constexpr std::array<KindInfo, kErrorKindCount> kKinds{{
    {"io", "Falha ao acessar o arquivo"},
    {"invalid_existing",
     "O arquivo existente não é válido e não foi alterado. Corrija ou renomeie o arquivo e tente "
     "de novo"},
    {"invalid_remote_config", "A configuração baixada está incompleta"},
    {"install_failed", "A instalação falhou"},
    {"install_timeout", "A instalação excedeu o tempo limite e foi interrompida"},
    {"unsupported", "Esta operação só está disponível no Windows"},
    {"keystore", "Falha ao acessar o Gerenciador de Credenciais do Windows"},
    {"registry", "Falha ao gravar a variável de ambiente do usuário"},
    {"no_key", "Nenhuma chave Quorvane salva. Crie a conta ou cole sua chave"},
    {"invalid_key", ""},
    {"paths", "Não foi possível localizar a pasta do usuário"},
    {"probe", "Falha ao preparar a verificação da chave"},
    {"not_installed", "A ferramenta não está instalada"},
    {"needs_admin",
     "A desinstalação exige permissão de administrador. Execute o Quorvane Setup como "
     "administrador ou remova pelo Windows"},
    {"in_use", "A ferramenta está em uso. Feche-a por completo e tente de novo"},
    {"failed", "A desinstalação falhou"},
    {"open_failed", "Não foi possível abrir a ferramenta"},
}};

const KindInfo& info(ErrorKind kind) { return kKinds.at(static_cast<std::size_t>(kind)); }

// Kinds whose message is the fixed text alone, whatever detail a caller attached.
bool text_alone(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::install_timeout:
    case ErrorKind::unsupported:
    case ErrorKind::no_key:
    case ErrorKind::paths:
    case ErrorKind::not_installed:
    case ErrorKind::needs_admin:
    case ErrorKind::in_use:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string_view to_string(ErrorKind kind) { return info(kind).name; }
std::string_view kind_text(ErrorKind kind) { return info(kind).text; }

bool carries_leftovers(ErrorKind kind) {
  return kind == ErrorKind::needs_admin || kind == ErrorKind::in_use || kind == ErrorKind::failed;
}

SetupError SetupError::of(ErrorKind kind, std::string detail) {
  return SetupError(kind, std::move(detail), {});
}

SetupError SetupError::io(std::string path, std::string system_text) {
  return SetupError(ErrorKind::io, std::move(system_text), std::move(path));
}

std::string SetupError::message() const {
  const std::string text(kind_text(kind_));
  if (kind_ == ErrorKind::invalid_key) return detail_;
  if (kind_ == ErrorKind::io) return text + ": " + path_ + " (" + detail_ + ")";
  if (text_alone(kind_) || detail_.empty()) return text;
  return text + ": " + detail_;
}

nlohmann::ordered_json SetupError::to_json() const {
  nlohmann::ordered_json out;
  out["kind"] = std::string(to_string(kind_));
  out["message"] = message();
  if (carries_leftovers(kind_)) out["leftovers"] = leftovers_;
  return out;
}

}  // namespace qv
