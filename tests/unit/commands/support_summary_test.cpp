#include "commands/support_summary.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace qv {
namespace {

// Keys made for this run, with fixed last four characters so that their masks are known.
std::string made_up_key(std::string_view prefix, std::string_view last_four) {
  static constexpr std::string_view kHex = "0123456789abcdef";
  std::random_device source;
  std::string key(prefix);
  for (int i = 0; i < 20; ++i) key += kHex[source() % kHex.size()];
  return key += last_four;
}
const std::string kKey = made_up_key("sk-live-", "0d9e");
const std::string kToolKey = made_up_key("sk-other-", "ZZ99");

SupportScrub windows_scrub() {
  return SupportScrub{.secrets = {kKey, kToolKey},
                      .folders = {{"C:\\Users\\joana.silva\\AppData\\Local", "%LOCALAPPDATA%"},
                                  {"C:\\Users\\joana.silva", "%USERPROFILE%"},
                                  {"C:/Users/joana.silva", "%USERPROFILE%"}},
                      .user_name = "joana.silva"};
}

TEST(SupportScrub, MasksKeysAndTakesTheUsersNameOutOfPaths) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases{
      {std::string("token ") + kKey + " end", "token sk-****0d9e end"},
      {"Bearer sk-abcdefghijkl9876", "Bearer sk-****9876"},  // a key shape not known as ours
      {"task-sk-abcdefghij", "task-sk-abcdefghij"},          // inside a word: not a key
      {"sk-short", "sk-short"},
      {"C:\\Users\\joana.silva\\.claude\\settings.json", "%USERPROFILE%\\.claude\\settings.json"},
      {"c:\\users\\JOANA.SILVA\\AppData\\Local\\Temp", "%LOCALAPPDATA%\\Temp"},
      {"c:\\users\\JOANA.SILVA\\AppData\\Roaming", "%USERPROFILE%\\AppData\\Roaming"},
      {"D:\\Perfis\\joana.silva\\x.log", "D:\\Perfis\\<usuário>\\x.log"},
      {"joana.silva escreveu", "joana.silva escreveu"},  // not in a path
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(scrub_support_text(c.in, windows_scrub()), c.out);
  }
}

SupportFacts failing_machine() {
  SupportFacts facts;
  facts.app_version = "0.4.0";
  facts.windows = "Windows 10 (versão 10.0.19045.5011, 22H2)";
  facts.masked_key = "sk-****0d9e";
  facts.tools = {
      ToolSummary{.name = "Claude Code",
                  .install = "installed",
                  .configuration = "vantrel_other_key",
                  .version = "2.1.346 (Claude Code)",
                  .command_on_path = false,
                  .command_found_at = "C:\\Users\\joana.silva\\.local\\bin\\claude.exe"},
      ToolSummary{.name = "Claude Desktop",
                  .install = "installed",
                  .configuration = "vantrel",
                  .packaged = true,
                  .configuration_folder = "C:\\Users\\joana.silva\\AppData\\Local\\Packages\\"
                                          "Claude_pzs8sxrjxfjjc\\LocalCache\\Local\\Claude-3p\\"
                                          "configLibrary",
                  .restart_waiting = true},
  };
  facts.git = "não encontrado";
  facts.last_failure =
      "A instalação falhou: erro 0x80073D28 (C:\\Users\\joana.silva\\AppData\\"
      "Local\\Temp\\quorvane-install-claude-app-20270104-101010.log)";
  facts.log_path =
      "C:\\Users\\joana.silva\\AppData\\Local\\Temp\\quorvane-install-claude-app-20270104-101010."
      "log";
  facts.log_lines = {"Downloading", std::string("using key ") + kKey,
                     std::string("ANTHROPIC_AUTH_TOKEN=") + kToolKey};
  return facts;
}

// What support needs is there, in Portuguese; no key, no user name, in either form.
TEST(SupportSummary, HoldsTheMachineToolsAndLastFailureWithoutASecret) {
  const auto summary = compose_support_summary(failing_machine(), windows_scrub());
  for (const std::string_view wanted :
       {"Quorvane Setup 0.4.0", "Windows 10 (versão 10.0.19045.5011, 22H2)", "Chave: sk-****0d9e",
        "Claude Code: instalado, versão 2.1.346 (Claude Code); configurado com a Quorvane, outra "
        "chave",
        "Comando no Path: não (encontrado em %USERPROFILE%\\.local\\bin\\claude.exe)",
        "Instalação: pacote MSIX",
        "Configuração lida de: %LOCALAPPDATA%\\Packages\\Claude_pzs8sxrjxfjjc",
        "esperando o aplicativo reabrir", "Git for Windows: não encontrado",
        "Última falha: A instalação falhou: erro 0x80073D28", "  Downloading",
        "  using key sk-****0d9e", "ANTHROPIC_AUTH_TOKEN=sk-****ZZ99"}) {
    EXPECT_NE(summary.text.find(wanted), std::string::npos) << wanted << "\n" << summary.text;
  }
  for (const auto* text : {&summary.text, &summary.brief}) {
    EXPECT_EQ(text->find(kKey), std::string::npos);
    EXPECT_EQ(text->find(kKey.substr(3, 12)), std::string::npos);
    EXPECT_EQ(text->find(kToolKey), std::string::npos);
    EXPECT_EQ(text->find("joana"), std::string::npos);
  }
  // The chat form: the headline of each part, never the log.
  EXPECT_NE(summary.brief.find("Claude Desktop: instalado"), std::string::npos);
  EXPECT_NE(summary.brief.find("Última falha: A instalação falhou"), std::string::npos);
  EXPECT_EQ(summary.brief.find("Downloading"), std::string::npos);
  EXPECT_LT(summary.brief.size(), summary.text.size());
}

TEST(SupportSummary, ALongFailureIsCutForTheChatOnACharacterBoundary) {
  SupportFacts facts = failing_machine();
  facts.last_failure = std::string(299, 'a') + "ção e mais";
  const auto summary = compose_support_summary(facts, windows_scrub());
  const auto at = summary.brief.find("Última falha: ");
  ASSERT_NE(at, std::string::npos);
  const std::string line = summary.brief.substr(at, summary.brief.find('\n', at) - at);
  EXPECT_EQ(line, "Última falha: " + std::string(299, 'a') + "…");
}

}  // namespace
}  // namespace qv
