/*
 * Pins the Portuguese message and the JSON record that SetupError gives for each ErrorKind. One
 * table holds an error per kind; a loop compares its message(), then checks that to_json() repeats
 * the same kind and message and carries leftovers just where expected. Two smaller tests cover
 * what the table can't show: the exact order of the record's members, and data attached to a kind
 * that has no use for it.
 */
#include "core/setup_error.h"

#include <gtest/gtest.h>

#include "core/json.h"

namespace qv {
namespace {

// has_leftovers says whether the record must contain the member at all. No row attaches leftovers,
// so a true here also means that the member appears without being set.
struct MessageCase {
  SetupError error;
  std::string message;
  bool has_leftovers;
};

// Every kind, in enumeration order, with the form its message takes on the bridge.
TEST(SetupError, ComposesTheMessageOfEveryKind) {
  // A row's position is the enum value it must have, so a new kind needs its row at the same place
  // as in the enumeration. The detail usually follows the text after a colon; for invalid_key it
  // is the whole message, and io puts the cause in parentheses after the path.
  const std::vector<MessageCase> cases = {
      {SetupError::io("C:\\Users\\ana\\.claude\\settings.json", "Access is denied. (os error 5)"),
       "Falha ao acessar o arquivo: C:\\Users\\ana\\.claude\\settings.json (Access is denied. "
       "(os error 5))",
       false},
      {SetupError::of(ErrorKind::invalid_existing, "settings.json: expected value at line 1"),
       "O arquivo existente não é válido e não foi alterado. Corrija ou renomeie o arquivo e "
       "tente de novo: settings.json: expected value at line 1",
       false},
      {SetupError::of(ErrorKind::invalid_remote_config, "baseUrl"),
       "A configuração baixada está incompleta: baseUrl", false},
      {SetupError::of(ErrorKind::install_failed, "exit 1"), "A instalação falhou: exit 1", false},
      {SetupError::of(ErrorKind::install_timeout),
       "A instalação excedeu o tempo limite e foi interrompida", false},
      {SetupError::of(ErrorKind::unsupported), "Esta operação só está disponível no Windows",
       false},
      {SetupError::of(ErrorKind::keystore, "Couldn't access platform secure storage: x"),
       "Falha ao acessar o Gerenciador de Credenciais do Windows: Couldn't access platform "
       "secure storage: x",
       false},
      {SetupError::of(ErrorKind::registry, "no access"),
       "Falha ao gravar a variável de ambiente do usuário: no access", false},
      {SetupError::of(ErrorKind::no_key),
       "Nenhuma chave Quorvane salva. Crie a conta ou cole sua chave", false},
      {SetupError::of(ErrorKind::invalid_key, "A chave está vazia"), "A chave está vazia", false},
      {SetupError::of(ErrorKind::paths), "Não foi possível localizar a pasta do usuário", false},
      {SetupError::of(ErrorKind::probe, "header"),
       "Falha ao preparar a verificação da chave: header", false},
      {SetupError::of(ErrorKind::not_installed), "A ferramenta não está instalada", false},
      {SetupError::of(ErrorKind::needs_admin),
       "A desinstalação exige permissão de administrador. Execute o Quorvane Setup como "
       "administrador ou remova pelo Windows",
       true},
      {SetupError::of(ErrorKind::in_use),
       "A ferramenta está em uso. Feche-a por completo e tente de novo", true},
      {SetupError::of(ErrorKind::failed, "winget 0x8a150006"),
       "A desinstalação falhou: winget 0x8a150006", true},
      {SetupError::of(ErrorKind::open_failed, "not found"),
       "Não foi possível abrir a ferramenta: not found", false},
  };
  // Stops before the loop when a row is missing, since one gap would shift every later index and
  // bury the cause under follow-on failures.
  ASSERT_EQ(cases.size(), static_cast<std::size_t>(kErrorKindCount));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(std::string(to_string(c.error.kind())));
    // For example, io is row 0 and must have value 0, and open_failed is row 16 and must have
    // value 16.
    EXPECT_EQ(static_cast<std::size_t>(c.error.kind()), i) << "cases follow enumeration order";
    EXPECT_EQ(c.error.message(), c.message);
    const auto record = c.error.to_json();
    EXPECT_EQ(record.at("kind"), std::string(to_string(c.error.kind())));
    EXPECT_EQ(record.at("message"), c.message);
    // True for needs_admin, in_use and failed, the three uninstall outcomes in the table that
    // carry the member.
    EXPECT_EQ(record.contains("leftovers"), c.has_leftovers);
  }
}

TEST(SetupError, RecordKeepsMemberOrderAndCarriesLeftoversEvenWhenEmpty) {
  auto in_use = SetupError::of(ErrorKind::in_use);
  // The dumped text is compared whole because lookups by name would not notice members changing
  // places. The empty list and the empty params object must both be written out.
  EXPECT_EQ(
      in_use.to_json().dump(),
      R"({"kind":"in_use","message":"A ferramenta está em uso. Feche-a por completo e tente de novo","leftovers":[],)"
      R"("code":"native.error.in_use","params":{}})");

  auto failed = SetupError::of(ErrorKind::failed, "x");
  failed.set_leftovers({"C:\\Users\\ana\\.claude"});
  EXPECT_EQ(failed.to_json().at("leftovers"), Json::array({"C:\\Users\\ana\\.claude"}));

  // Leftovers attached to a kind that does not carry them never reach the bridge.
  auto io = SetupError::io("p", "e");
  io.set_leftovers({"x"});
  EXPECT_FALSE(io.to_json().contains("leftovers"));
}

TEST(SetupError, KindsThatAreTheirTextAloneIgnoreAnAttachedDetail) {
  // The kind takes a detail without complaint, but "after 1800 s" must not show up in the text.
  EXPECT_EQ(SetupError::of(ErrorKind::install_timeout, "after 1800 s").message(),
            "A instalação excedeu o tempo limite e foi interrompida");
}

}  // namespace
}  // namespace qv
