#include "app/open_address.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

BrandProfile local_profile() {
  DeploymentValues values;
  values.site_url = "https://127.0.0.1:47801";
  values.engine_url = "https://127.0.0.1:47802";
  values.gateway_url = "https://127.0.0.1:47803";
  values.whatsapp_origin = "https://wa.me";
  return BrandProfile::from(values);
}

struct AddressCase {
  const char* address;
  bool openable;
};

TEST(OpenAddress, OnlyTheFourPatternsPass) {
  const BrandProfile brand = local_profile();
  const AddressCase cases[] = {
      {"https://127.0.0.1:47801/ferramentas.html", true},
      {"https://127.0.0.1:47801", true},
      {"https://127.0.0.1:47801/?from=app#top", true},
      {"HTTPS://127.0.0.1:47801/Conta", true},
      {"https://127.0.0.1:47802/codex/config.json", true},
      {"https://wa.me/5511940028922?text=ol%C3%A1", true},
      {"https://WA.ME/5511940028922", true},
      {"ms-settings:appsfeatures", true},
      {"MS-SETTINGS:display", true},
      // Same host, other scheme or port: another origin.
      {"http://127.0.0.1:47801/", false},
      {"https://127.0.0.1:47803/v1", false},
      {"https://127.0.0.1/", false},
      // The allowed origin as a prefix of something else.
      {"https://127.0.0.1:47801.evil.com/", false},
      {"https://wa.me.evil.com/", false},
      {"https://evil.com/https://127.0.0.1:47801/", false},
      {"https://evil.com/?https://wa.me/", false},
      // User information: the real host comes after the '@'.
      {"https://127.0.0.1:47801@evil.com/", false},
      {"https://user:secret@127.0.0.1:47801/", false},
      // Characters on which browsers and parsers disagree.
      {"https://127.0.0.1:47801\\@evil.com/", false},
      {"https://127.0.0.1:47801/\nhttps://evil.com", false},
      {" https://127.0.0.1:47801/", false},
      {"https://127.0.0.1:47801/a b", false},
      {"https://127.0.0.1:99999/", false},
      {"https://127.0.0.1:4780x/", false},
      {"https://%31%32%37.0.0.1:47801/", false},
      // Other schemes and near-misses of the settings prefix.
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"mailto:ajuda@quorvane.com", false},
      {"xms-settings:display", false},
      {"ms-settings", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_openable_address(c.address, brand), c.openable) << c.address;
  }
}

TEST(OpenAddress, DefaultPortsMatchTheSameOriginWrittenWithout) {
  DeploymentValues values;
  values.site_url = "https://quorvane.com";
  values.engine_url = "https://engine.quorvane.com";
  values.gateway_url = "https://api.quorvane.com";
  values.whatsapp_origin = "https://wa.me";
  const BrandProfile brand = BrandProfile::from(values);
  EXPECT_TRUE(is_openable_address("https://quorvane.com:443/conta", brand));
  EXPECT_TRUE(is_openable_address("https://engine.quorvane.com/", brand));
  EXPECT_FALSE(is_openable_address("https://www.quorvane.com/", brand));
  EXPECT_FALSE(is_openable_address("https://quorvane.com:8443/", brand));
  EXPECT_FALSE(is_openable_address("https://api.quorvane.com/", brand));
}

TEST(OpenAddress, OriginsAreParsedFromPlainAddressesOnly) {
  EXPECT_EQ(parse_web_origin("https://Example.com:8443/path"),
            (WebOrigin{"https", "example.com", 8443}));
  EXPECT_EQ(parse_web_origin("http://example.com?q"), (WebOrigin{"http", "example.com", 80}));
  EXPECT_EQ(parse_web_origin("https://example.com:/x"), (WebOrigin{"https", "example.com", 443}));
  EXPECT_FALSE(parse_web_origin("https://:443/"));
  EXPECT_FALSE(parse_web_origin("https://[::1]:443/"));
  EXPECT_FALSE(parse_web_origin("ftp://example.com/"));
  EXPECT_FALSE(parse_web_origin("example.com/path"));
}

}  // namespace
}  // namespace qv
