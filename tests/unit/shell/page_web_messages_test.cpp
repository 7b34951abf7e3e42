#include "shell/page_web_messages.h"

#include <gtest/gtest.h>

#include <optional>

#include "core/json_reader.h"
#include "shell/page_origin.h"

namespace qv {
namespace {

TEST(PageWebMessages, OnlyMessagesWithAnIdAndARequestAreRead) {
  struct Case {
    const char* message;
    std::optional<PageWebMessage> read;
  };
  const Case cases[] = {
      {R"({"id":7,"request":{"kind":"invoke","command":"get_urls","args":{}}})",
       PageWebMessage{7, R"({"kind":"invoke","command":"get_urls","args":{}})"}},
      {R"({"id":"a-1","request":{"kind":"app_version"}})",
       PageWebMessage{"a-1", R"({"kind":"app_version"})"}},
      // No promise to answer, or no request to run.
      {R"({"request":{"kind":"app_version"}})", std::nullopt},
      {R"({"id":null,"request":{"kind":"app_version"}})", std::nullopt},
      {R"({"id":{"n":1},"request":{"kind":"app_version"}})", std::nullopt},
      {R"({"id":3})", std::nullopt},
      {R"({"id":3,"request":"{\"kind\":\"app_version\"}"})", std::nullopt},
      {R"("text")", std::nullopt},
      {R"([1,2])", std::nullopt},
      {"{not json", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto read = read_page_web_message(c.message);
    ASSERT_EQ(read.has_value(), c.read.has_value()) << c.message;
    if (!read) continue;
    EXPECT_EQ(read->id, c.read->id) << c.message;
    EXPECT_EQ(read->request, c.read->request) << c.message;
  }
}

TEST(PageWebMessages, MessagesAreReadLikeAnyJsonFromOutside) {
  // A NUL byte would otherwise end the text early; nesting past the limit is never walked.
  const char nul_ended[] = R"({"id":1,"request":{"kind":"app_version"}})"
                           "\0";
  const std::string with_nul(nul_ended, sizeof(nul_ended) - 1);
  ASSERT_TRUE(read_page_web_message(with_nul.substr(0, with_nul.size() - 1)));
  EXPECT_FALSE(read_page_web_message(with_nul));
  const auto nested = [](std::size_t levels) {
    return R"({"id":1,"request":{"kind":"invoke","args":)" + std::string(levels, '[') +
           std::string(levels, ']') + "}}";
  };
  EXPECT_TRUE(read_page_web_message(nested(kMaxJsonDepth - 2)));
  EXPECT_FALSE(read_page_web_message(nested(kMaxJsonDepth - 1)));
}

TEST(PageWebMessages, RepliesCarryTheIdAndTheEnvelopeAsJson) {
  EXPECT_EQ(reply_web_message(7, R"({"ok":{"api":"https://x/v1"}})"),
            R"({"id":7,"reply":{"ok":{"api":"https://x/v1"}}})");
  EXPECT_EQ(reply_web_message("a-1", R"({"error":"não"})"),
            R"({"id":"a-1","reply":{"error":"não"}})");
  // An answer that is not JSON still settles the promise, as a rejection.
  EXPECT_EQ(reply_web_message(2, "not json"),
            R"({"id":2,"reply":{"error":"resposta inválida do aplicativo"}})");
}

TEST(PageWebMessages, EventsCarryTheirNameAndPayload) {
  const Json payload = {
      {"target", "claude_cli"}, {"step", "installing"}, {"elapsed_secs", nullptr}};
  EXPECT_EQ(
      event_web_message("setup-progress", payload),
      R"({"event":"setup-progress","payload":{"target":"claude_cli","step":"installing","elapsed_secs":null}})");
}

TEST(PageOrigin, OnlyAddressesUnderTheAppOriginAreTheApps) {
  struct Case {
    const char* address;
    const char* path;  // empty for a foreign address
  };
  const Case cases[] = {
      {"https://quorvane-setup.invalid/index.html", "/index.html"},
      {"https://quorvane-setup.invalid/", "/"},
      {"https://quorvane-setup.invalid/assets/app.js?v=1", "/assets/app.js?v=1"},
      {"https://quorvane-setup.invalid", ""},
      {"http://quorvane-setup.invalid/index.html", ""},
      {"https://quorvane-setup.invalid.example.com/index.html", ""},
      {"https://quorvane-setup.invalid:8443/index.html", ""},
      {"https://quorvane-setup.invalid@example.com/index.html", ""},
      {"https://example.com/https://quorvane-setup.invalid/", ""},
      {"about:blank", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_app_address(c.address), *c.path != '\0') << c.address;
    EXPECT_EQ(app_address_path(c.address), c.path) << c.address;
  }
  EXPECT_TRUE(kAppFirstPage.starts_with(kAppOrigin));
  EXPECT_TRUE(is_app_address(kAppFirstPage));
}

TEST(PageOrigin, ResponsesCarryTheMediaTypeAndThePolicy) {
  EXPECT_EQ(page_response_headers("text/html; charset=utf-8"),
            "Content-Type: text/html; charset=utf-8\r\n"
            "Content-Security-Policy: default-src 'self'; style-src 'self' 'unsafe-inline'; "
            "connect-src 'self'\r\n"
            "X-Content-Type-Options: nosniff\r\n"
            "Cache-Control: no-store");
}

}  // namespace
}  // namespace qv
