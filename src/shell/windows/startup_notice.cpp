#include "shell/windows/startup_notice.h"

namespace qv::shell {

// Portuguese, like every text the native side composes; the page's voice (first person, short,
// says what to do next).

StartupNotice runtime_missing_notice(std::string_view app_name) {
  const std::string app(app_name);
  return {app,
          "Para abrir o " + app +
              ", falta um componente gratuito da Microsoft neste computador: o Microsoft Edge "
              "WebView2 Runtime.\n\nQuer abrir a página de download da Microsoft agora? Depois de "
              "instalar, abra o " +
              app + " de novo.",
          true};
}

StartupNotice runtime_outdated_notice(std::string_view app_name) {
  const std::string app(app_name);
  return {app,
          "O Microsoft Edge WebView2 Runtime deste computador é antigo demais para abrir o " + app +
              ". Atualizá-lo é gratuito.\n\nQuer abrir a página de download da Microsoft agora? "
              "Depois de atualizar, abra o " +
              app + " de novo.",
          true};
}

StartupNotice runtime_failed_notice(std::string_view app_name) {
  const std::string app(app_name);
  return {app,
          "Não consegui abrir a janela do " + app +
              " com o Microsoft Edge WebView2 Runtime deste computador. Instalar o WebView2 "
              "Runtime de novo costuma resolver.\n\nQuer abrir a página de download da Microsoft "
              "agora? Depois de instalar, abra o " +
              app + " de novo.",
          true};
}

StartupNotice start_failed_notice(std::string_view app_name) {
  const std::string app(app_name);
  return {app,
          "Não consegui abrir o " + app +
              ": não encontrei a pasta do seu usuário no Windows. Entre de novo na sua conta do "
              "Windows e tente outra vez.",
          false};
}

}  // namespace qv::shell
