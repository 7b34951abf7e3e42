#include "shell/page_requests.h"

#include <gtest/gtest.h>

#include <optional>

#include "commands/queue_main_thread.h"
#include "support/recording_shell.h"

namespace qv {
namespace {

using qv::testing::RecordingBrowser;
using qv::testing::RecordingEvents;
using qv::testing::site_table;

struct Harness {
  CommandTable table = site_table();
  BlockingPool pool;
  QueueMainThread main_thread;
  RecordingEvents events;
  RecordingBrowser browser;
  Bridge bridge{table, pool, main_thread, BrandProfile::compiled_in(), events, browser};
  PageRequests requests{bridge, pool, main_thread, browser};

  std::string ask(std::string_view message) {
    std::optional<std::string> answer;
    requests.handle(message, [&](std::string envelope) { answer = std::move(envelope); });
    main_thread.run_until([&] { return answer.has_value(); });
    return *answer;
  }
};

TEST(PageRequests, EachKindOfRequestAnswersItsEnvelope) {
  const BrandProfile& brand = BrandProfile::compiled_in();
  const std::string site_page = brand.site_url + "/conta";
  struct Case {
    std::string message;
    std::string envelope;
  };
  const Case cases[] = {
      {R"({"kind":"invoke","command":"get_urls"})",
       R"({"ok":{"site":")" + brand.site_url + R"(","setup":")" + brand.tools_page_url +
           R"(","api":")" + brand.gateway_api_url + R"("}})"},
      {R"({"kind":"invoke","command":"get_urls","args":null})",
       R"({"ok":{"site":")" + brand.site_url + R"(","setup":")" + brand.tools_page_url +
           R"(","api":")" + brand.gateway_api_url + R"("}})"},
      {R"({"kind":"invoke","command":"launch_rockets","args":{}})",
       R"({"error":"command launch_rockets not found"})"},
      // The version the page shows is project()'s, whatever it is today.
      {R"({"kind":"app_version"})", std::string(R"({"ok":")") + QV_TEST_PROJECT_VERSION + "\"}"},
      {R"({"kind":"open_url","address":")" + site_page + R"("})", R"({"ok":null})"},
      {R"({"kind":"open_url","address":"https://evil.example/"})",
       R"({"error":"endereço não permitido: https://evil.example/"})"},
      {R"({"kind":"open_url"})", R"({"error":"endereço não permitido: "})"},
      {R"({"kind":"invoke"})", R"({"error":"pedido da página sem comando"})"},
      {R"({"kind":"reload"})", R"({"error":"pedido da página desconhecido: reload"})"},
      {R"({"command":"get_urls"})", R"({"error":"pedido da página inválido"})"},
      {R"(["invoke"])", R"({"error":"pedido da página inválido"})"},
      {"not json", R"({"error":"pedido da página inválido"})"},
  };
  Harness h;
  for (const auto& c : cases) EXPECT_EQ(h.ask(c.message), c.envelope) << c.message;
  // Only the allowed address reached the browser.
  EXPECT_EQ(h.browser.opened, std::vector<std::string>{site_page});
}

TEST(PageRequests, ABrowserThatFailsRejectsWithItsText) {
  Harness h;
  h.browser.fail = true;
  EXPECT_EQ(h.ask(R"({"kind":"open_url","address":"ms-settings:appsfeatures"})"),
            R"({"error":"nenhum navegador"})");
}

TEST(PageRequests, OpenAddressAnswersOnTheMainThreadWithTheRefusalOrTheBrowsersText) {
  const std::string site_page = BrandProfile::compiled_in().site_url + "/conta";
  struct Case {
    std::string address;
    bool browser_fails;
    std::expected<void, std::string> expected;
  };
  const Case cases[] = {
      {site_page, false, {}},
      {site_page, true, std::unexpected("nenhum navegador")},
      {"https://evil.example/", false,
       std::unexpected("endere\u00e7o n\u00e3o permitido: https://evil.example/")},
      {"file:///etc/passwd", false,
       std::unexpected("endere\u00e7o n\u00e3o permitido: file:///etc/passwd")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    Harness h;
    h.browser.fail = c.browser_fails;
    std::optional<std::expected<void, std::string>> answer;
    h.requests.open_address(
        c.address, [&](std::expected<void, std::string> opened) { answer = std::move(opened); });
    h.main_thread.run_until([&] { return answer.has_value(); });
    EXPECT_EQ(*answer, c.expected);
    // A refused address never reaches the browser.
    const bool allowed = c.address == site_page;
    EXPECT_EQ(h.browser.opened.size(), allowed ? 1u : 0u);
  }
}

TEST(PageRequests, SetupErrorsTravelAsTheirRecord) {
  Harness h;
  h.table.add({.name = "needs_key",
               .mode = Command::Mode::blocking,
               .run = [](const ArgReader&, CommandContext&) -> CommandOutcome {
                 return std::unexpected(Rejection::from(SetupError::of(ErrorKind::no_key)));
               },
               .interrupted = {}});
  EXPECT_EQ(
      h.ask(R"({"kind":"invoke","command":"needs_key","args":{}})"),
      R"({"error":{"kind":"no_key","message":"Nenhuma chave Quorvane salva. Crie a conta ou cole sua chave",)"
      R"("code":"native.error.no_key","params":{}}})");
}

}  // namespace
}  // namespace qv
