#include "platform/http_rules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "platform/url_parts.h"

namespace qv::net {
namespace {

using ::testing::HasSubstr;

TEST(UrlParts, TakesAbsoluteAddressesApart) {
  struct Case {
    const char* text;
    const char* scheme;
    const char* userinfo;
    const char* host;
    std::uint16_t port;
    bool port_written;
    const char* target;
  };
  for (const Case& c : {
           Case{"https://api.quorvane.com", "https", "", "api.quorvane.com", 443, false, "/"},
           Case{"HTTPS://API.Quorvane.COM:8443/Other/Path?q=1#frag", "https", "",
                "api.quorvane.com", 8443, true, "/Other/Path?q=1"},
           Case{"http://user:pw@host/v1", "http", "user:pw", "host", 80, false, "/v1"},
           Case{"https://host?x=1", "https", "", "host", 443, false, "/?x=1"},
           Case{"https://[::1]:9/a", "https", "", "[::1]", 9, true, "/a"},
           Case{"https://127.0.0.1:/a", "https", "", "127.0.0.1", 443, false, "/a"},
       }) {
    SCOPED_TRACE(c.text);
    const auto url = parse_url(c.text);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->scheme, c.scheme);
    EXPECT_EQ(url->userinfo, c.userinfo);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->port, c.port);
    EXPECT_EQ(url->port_written, c.port_written);
    EXPECT_EQ(url->target, c.target);
  }
}

TEST(UrlParts, RefusesWhatIsNotAnAbsoluteAddress) {
  for (const char* text :
       {"", "https://", "api.quorvane.com", "api.quorvane.com/v1", "not an address at all",
        "no scheme", "https://host:99999/", "https://host:12ab/", "https://host:0/",
        "https://ho st/", "https://host/a b", "https://host/\r\nX: 1", "https://[::1/",
        "https://[zz]/", "1https://host/", "https://user@/", "https://host%20name\x01/"}) {
    EXPECT_FALSE(parse_url(text).has_value()) << text;
  }
  EXPECT_EQ(host_of("https://API.example.COM:1/x"), "api.example.com");
  EXPECT_EQ(host_of("no scheme"), "");
}

TEST(UrlParts, ResolvesReferencesAgainstTheirBase) {
  const auto base = parse_url("https://a.example:8443/dir/page?q=1");
  ASSERT_TRUE(base);
  struct Case {
    const char* reference;
    const char* resolved;
  };
  for (const Case& c : {
           Case{"https://b.example/x", "https://b.example/x"},
           Case{"//c.example/y", "https://c.example/y"},
           Case{"/abs?z=2", "https://a.example:8443/abs?z=2"},
           Case{"rel", "https://a.example:8443/dir/rel"},
           Case{"../up/./here", "https://a.example:8443/up/here"},
           Case{"../../../../top", "https://a.example:8443/top"},
           Case{"sub/", "https://a.example:8443/dir/sub/"},
           Case{"?only=query", "https://a.example:8443/dir/page?only=query"},
           Case{"/frag#part", "https://a.example:8443/frag"},
           Case{"", "https://a.example:8443/dir/page?q=1"},
           Case{"http://plain.example/", "http://plain.example/"},
       }) {
    SCOPED_TRACE(c.reference);
    const auto resolved = resolve_reference(*base, c.reference);
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(*resolved, c.resolved);
  }
  EXPECT_FALSE(resolve_reference(*base, "//").has_value());
  EXPECT_FALSE(resolve_reference(*base, "/with space").has_value());
}

TEST(Redirects, FollowOnlyToHttpsWithTheMethodAndCredentialsTheyAllow) {
  const auto from = parse_url("https://gw.example/v1/messages");
  ASSERT_TRUE(from);
  struct Case {
    const char* name;
    const char* method;
    int status;
    const char* location;
    const char* url;
    const char* next_method;
    bool keep_body;
    bool keep_credentials;
  };
  for (const Case& c : {
           Case{"same origin", "POST", 307, "/v2", "https://gw.example/v2", "POST", true, true},
           Case{"permanent, same method", "POST", 308, "/v2", "https://gw.example/v2", "POST", true,
                true},
           Case{"moved POST becomes GET", "POST", 301, "/v2", "https://gw.example/v2", "GET", false,
                true},
           Case{"found POST becomes GET", "POST", 302, "/v2", "https://gw.example/v2", "GET", false,
                true},
           Case{"see other", "POST", 303, "/v2", "https://gw.example/v2", "GET", false, true},
           Case{"GET stays GET", "GET", 302, "x", "https://gw.example/v1/x", "GET", true, true},
           Case{"other host", "GET", 302, "https://evil.example/", "https://evil.example/", "GET",
                true, false},
           Case{"other port", "GET", 302, "https://gw.example:444/", "https://gw.example:444/",
                "GET", true, false},
           Case{"explicit usual port", "GET", 302, "https://GW.example:443/a",
                "https://GW.example:443/a", "GET", true, true},
       }) {
    SCOPED_TRACE(c.name);
    const auto step = next_after_redirect(*from, c.method, c.status, c.location);
    ASSERT_TRUE(step.has_value()) << step.error();
    EXPECT_EQ(step->url, c.url);
    EXPECT_EQ(step->method, c.next_method);
    EXPECT_EQ(step->keep_body, c.keep_body);
    EXPECT_EQ(step->keep_credentials, c.keep_credentials);
  }
  // Never to plain http, another scheme or nowhere.
  for (const char* location : {"http://gw.example/", "ftp://gw.example/", "//", "/a b"}) {
    EXPECT_FALSE(next_after_redirect(*from, "GET", 302, location).has_value()) << location;
  }
  EXPECT_THAT(next_after_redirect(*from, "GET", 302, "http://gw.example/").error(),
              HasSubstr("\"http\""));
  for (int status : {301, 302, 303, 307, 308}) EXPECT_TRUE(is_followed_redirect(status));
  for (int status : {200, 300, 304, 305, 306, 399, 401}) EXPECT_FALSE(is_followed_redirect(status));
  EXPECT_THAT(too_many_redirects_text(), HasSubstr("edirect"));
}

TEST(Requests, OnlyHttpsAddressesAndSafeHeaders) {
  EXPECT_TRUE(parse_request_url("https://127.0.0.1:8443/x").has_value());
  EXPECT_EQ(parse_request_url("http://127.0.0.1/").error(), "Protocol \"http\" not supported");
  EXPECT_FALSE(parse_request_url("no scheme at all").has_value());

  EXPECT_TRUE(is_header_value_safe("Bearer sk-abc\tdef ção"));
  for (std::string value : {std::string("a\r\nX: 1"), std::string("a\nb"), std::string("a\0b", 3),
                            std::string("\x7f")}) {
    EXPECT_FALSE(is_header_value_safe(value));
  }
  EXPECT_TRUE(is_header_name_safe("X-Installer"));
  for (const char* name : {"", "Bad Name", "X:Y", "Ação"}) EXPECT_FALSE(is_header_name_safe(name));
  EXPECT_TRUE(is_credential_header("authorization"));
  EXPECT_TRUE(is_credential_header("Cookie"));
  EXPECT_FALSE(is_credential_header("Content-Type"));
  // The refused header's name is told, never its value.
  EXPECT_EQ(header_refused_text("Authorization"),
            "header Authorization holds characters that cannot be sent");
  EXPECT_EQ(timeout_failure_text(std::chrono::milliseconds(1500)),
            "Operation timed out after 1500 milliseconds");
}

TEST(Proxies, TheStandardVariablesInTheirOrder) {
  const auto target = parse_url("https://api.quorvane.com/v1");
  ASSERT_TRUE(target);
  using Env = std::map<std::string, std::string>;
  struct Case {
    const char* name;
    Env env;
    const char* host;  // nullptr: direct
    std::uint16_t port;
  };
  for (const Case& c : {
           Case{"nothing set", {}, nullptr, 0},
           Case{"https_proxy", {{"https_proxy", "http://p1:3128"}}, "p1", 3128},
           Case{"lower case first",
                {{"https_proxy", "http://p1:1"}, {"HTTPS_PROXY", "http://p2:2"}},
                "p1",
                1},
           Case{"empty value is unset", {{"https_proxy", ""}, {"HTTPS_PROXY", "p2:2"}}, "p2", 2},
           Case{"all_proxy after https", {{"ALL_PROXY", "http://p3:3"}}, "p3", 3},
           Case{"http_proxy is for http addresses", {{"http_proxy", "http://p4:4"}}, nullptr, 0},
           Case{"default port", {{"HTTPS_PROXY", "proxy.corp"}}, "proxy.corp", 1080},
           Case{"no_proxy exact",
                {{"HTTPS_PROXY", "p:1"}, {"no_proxy", "api.quorvane.com"}},
                nullptr,
                0},
           Case{"no_proxy domain",
                {{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", "other.example, .quorvane.com"}},
                nullptr,
                0},
           Case{"no_proxy star", {{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", "*"}}, nullptr, 0},
           Case{"no_proxy suffix is not a domain",
                {{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", "vane.com,api.quorvane"}},
                "p",
                1},
       }) {
    SCOPED_TRACE(c.name);
    const Env env = c.env;
    auto proxy = proxy_for(*target, [&env](std::string_view name) -> std::optional<std::string> {
      const auto found = env.find(std::string(name));
      if (found == env.end()) return std::nullopt;
      return found->second;
    });
    ASSERT_TRUE(proxy.has_value()) << proxy.error();
    if (c.host == nullptr) {
      EXPECT_FALSE(proxy->has_value());
    } else {
      ASSERT_TRUE(proxy->has_value());
      EXPECT_EQ((*proxy)->host, c.host);
      EXPECT_EQ((*proxy)->port, c.port);
    }
  }
  // A variable that holds no address fails without repeating what it holds (a password).
  auto broken = proxy_for(*target, [](std::string_view name) -> std::optional<std::string> {
    if (name == "HTTPS_PROXY") return "http://user:secret@bad host:1";
    return std::nullopt;
  });
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().find("secret"), std::string::npos);
}

TEST(CertificateNames, MatchTheHostAsTheNameOrAddressItIs) {
  const std::string loopback("\x7f\x00\x00\x01", 4);
  std::string v6_loopback(15, '\0');
  v6_loopback += '\x01';
  const CertificateNames names{.dns_names = {"localhost", "*.quorvane.com", "API.Example.org"},
                               .ip_addresses = {loopback, v6_loopback},
                               .common_name = "ignored.example"};
  struct Case {
    const char* host;
    bool named;
  };
  for (const Case& c : {
           Case{"localhost", true},
           Case{"api.example.org", true},
           Case{"gw.quorvane.com", true},
           Case{"GW.Quorvane.COM", true},
           Case{"quorvane.com", false},      // the wildcard needs a label of its own
           Case{"a.b.quorvane.com", false},  // and stands for one label only
           Case{"ignored.example", false},   // the common name counts only without DNS names
           Case{"127.0.0.1", true},
           Case{"127.0.0.2", false},
           Case{"[::1]", true},
           Case{"::1", true},
           Case{"0:0:0:0:0:0:0:1", true},
           Case{"example.org", false},
       }) {
    EXPECT_EQ(certificate_names_host(names, c.host), c.named) << c.host;
  }
  // An address is never matched by a DNS entry that spells it.
  EXPECT_FALSE(certificate_names_host(
      {.dns_names = {"127.0.0.1"}, .ip_addresses = {}, .common_name = {}}, "127.0.0.1"));
  EXPECT_TRUE(certificate_names_host(
      {.dns_names = {}, .ip_addresses = {}, .common_name = "host.example"}, "host.example"));
  EXPECT_FALSE(certificate_names_host(
      {.dns_names = {"*.com"}, .ip_addresses = {}, .common_name = {}}, "example.com"));
  EXPECT_FALSE(certificate_names_host({}, "host.example"));
}

TEST(CertificateNames, ReadsIpAddressesOnly) {
  EXPECT_EQ(ip_address_bytes("10.0.255.1"), std::string("\x0a\x00\xff\x01", 4));
  const auto v6 = ip_address_bytes("[2001:db8::ff00:42]");
  ASSERT_TRUE(v6);
  EXPECT_EQ(*v6, std::string("\x20\x01\x0d\xb8\0\0\0\0\0\0\0\0\xff\x00\x00\x42", 16));
  for (const char* host : {"", "256.1.1.1", "1.2.3", "1.2.3.4.5", "1..2.3", "a.b.c.d", "localhost",
                           "1:2:3", "::1::", "12345::1", "1:2:3:4:5:6:7:8:9", "[]", "g::1"}) {
    EXPECT_FALSE(ip_address_bytes(host).has_value()) << host;
  }
}

}  // namespace
}  // namespace qv::net
