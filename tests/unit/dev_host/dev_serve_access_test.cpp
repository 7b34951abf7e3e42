/*
 * Covers who may talk to the local development server and how events reach its pages. ServeAccess
 * is built from a port and a run secret; it judges the Host and Origin of a request and compares
 * the secret separately. EventStream hands each sent event to the pages subscribed at that moment
 * and reports an error when there are none.
 */
#include "dev_host/dev_serve_access.h"

#include <gtest/gtest.h>

#include <set>

#include "core/json.h"
#include "dev_host/dev_event_stream.h"

namespace qv::dev {
namespace {

TEST(ServeAccess, OnlyThisServersHostAndOriginPass) {
  const ServeAccess access(47990, std::string(64, 'a'));
  struct Case {
    const char* host;
    // nullopt stands for a request without an Origin header, which passes. An empty string is a
    // header that is present but empty, and it is refused.
    std::optional<std::string_view> origin;
    AccessVerdict verdict;
  };
  // The rows with a foreign origin all use an accepted host, so the verdict can come from the
  // origin alone. Scheme, name and port all have to match: https on the right port is still
  // foreign.
  const Case cases[] = {
      {"127.0.0.1:47990", std::nullopt, AccessVerdict::allowed},
      {"localhost:47990", std::nullopt, AccessVerdict::allowed},
      {"127.0.0.1:47990", "http://127.0.0.1:47990", AccessVerdict::allowed},
      {"localhost:47990", "http://localhost:47990", AccessVerdict::allowed},
      // A rebinding site's own name, a missing port, another port.
      {"evil.example:47990", std::nullopt, AccessVerdict::foreign_host},
      {"127.0.0.1", std::nullopt, AccessVerdict::foreign_host},
      {"127.0.0.1:47991", std::nullopt, AccessVerdict::foreign_host},
      {"", std::nullopt, AccessVerdict::foreign_host},
      // A page of another site, another port, https, an opaque origin.
      {"127.0.0.1:47990", "http://evil.example", AccessVerdict::foreign_origin},
      {"127.0.0.1:47990", "http://127.0.0.1:8080", AccessVerdict::foreign_origin},
      {"127.0.0.1:47990", "https://127.0.0.1:47990", AccessVerdict::foreign_origin},
      {"127.0.0.1:47990", "null", AccessVerdict::foreign_origin},
      {"127.0.0.1:47990", "", AccessVerdict::foreign_origin},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(access.check(c.host, c.origin), c.verdict)
        << c.host << " / " << c.origin.value_or("(none)");
  }
}

TEST(ServeAccess, TheSecretMustMatchExactly) {
  const std::string secret = make_run_secret();
  const ServeAccess access(1234, secret);
  EXPECT_TRUE(access.holds_secret(secret));
  EXPECT_FALSE(access.holds_secret(""));
  EXPECT_FALSE(access.holds_secret(secret.substr(1)));
  EXPECT_FALSE(access.holds_secret(secret + "0"));
  std::string flipped = secret;
  // Changes just the last character and keeps the length, so a comparison that stops early or
  // checks only the size would fail here.
  flipped.back() = flipped.back() == '0' ? '1' : '0';
  EXPECT_FALSE(access.holds_secret(flipped));
  EXPECT_EQ(access.page_address(), "http://127.0.0.1:1234/?secret=" + secret);
}

TEST(ServeAccess, EachRunHasItsOwnUnguessableSecret) {
  std::set<std::string> seen;
  for (int i = 0; i < 16; ++i) {
    const std::string secret = make_run_secret();
    EXPECT_EQ(secret.size(), 64U);
    EXPECT_EQ(secret.find_first_not_of("0123456789abcdef"), std::string::npos);
    seen.insert(secret);
  }
  // A set drops duplicates, so 16 entries after 16 draws mean that no secret was repeated.
  EXPECT_EQ(seen.size(), 16U);
}

TEST(EventStream, EventsReachEveryConnectedPageAndFailWithNone) {
  EventStream stream;
  const Json payload = {{"target", "claude_cli"}, {"step", "installing"}};
  auto nobody = stream.send_event("setup-progress", payload);
  ASSERT_FALSE(nobody);
  EXPECT_EQ(nobody.error(), "nenhuma página conectada");

  auto first = stream.subscribe();
  auto second = stream.subscribe();
  ASSERT_TRUE(stream.send_event("setup-progress", payload));
  // The blank line at the end is what closes an event in the event stream format; without it a
  // browser would keep waiting for more fields.
  const std::string block =
      "event: setup-progress\ndata: {\"target\":\"claude_cli\",\"step\":\"installing\"}\n\n";
  EXPECT_EQ(first->next(std::chrono::milliseconds(0)), block);
  EXPECT_EQ(second->next(std::chrono::milliseconds(0)), block);
  // Each subscription yields an event once, and an empty one gives nullopt when the wait runs out,
  // here at once.
  EXPECT_EQ(first->next(std::chrono::milliseconds(0)), std::nullopt);

  stream.unsubscribe(first);
  stream.unsubscribe(second);
  // Both subscription objects still exist here, so it is unsubscribe and not their destruction
  // that takes a page off the stream.
  EXPECT_FALSE(stream.send_event("setup-progress", payload));
}

}  // namespace
}  // namespace qv::dev
