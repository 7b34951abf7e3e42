/*
 * Checks the JavaScript module that hands deployment addresses to the page. Each test fills
 * DeploymentValues, generates the script and reads the frozen object back as JSON through
 * members_of, so values are compared as data and not as source text. The second test feeds in a
 * hostile address to show that a value stays inside its string.
 */
#include "dev_host/dev_page_deployment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/json.h"

namespace qv::dev {
namespace {

// The members the page reads, from the module's text.
Json members_of(const std::string& script) {
  const std::string open = "export const deployment = Object.freeze(";
  const auto start = script.find(open);
  // Searches from the end because a value may itself contain ");", as the address in the second
  // test does; the first match would cut the JSON short.
  const auto end = script.rfind(");");
  // A null Json equals none of the expected objects, so a changed wrapper shows up as a failed
  // comparison.
  if (start == std::string::npos || end == std::string::npos) return nullptr;
  return Json::parse(script.substr(start + open.size(), end - start - open.size()));
}

TEST(DevPageDeployment, CarriesTheHostsOwnAddresses) {
  DeploymentValues values;
  values.site_url = "https://127.0.0.1:41967";
  values.whatsapp_origin = "https://wa.me";
  values.support_phone = "5511999990000";
  const std::pair<std::string, std::string> gateways[] = {
      {"https://127.0.0.1:47803", "127.0.0.1"},
      {"https://gateway.example.test/anthropic", "gateway.example.test"},
      {"http://localhost", "localhost"},
      // As a page's URL names its host: lower case, an IPv6 address in its brackets.
      {"https://Gateway.Example.TEST:8443/v1", "gateway.example.test"},
      {"http://[::1]:47803", "[::1]"},
  };
  for (const auto& [gateway, host] : gateways) {
    values.gateway_url = gateway;
    EXPECT_EQ(members_of(page_deployment_script(values)),
              Json({{"siteOrigin", "https://127.0.0.1:41967"},
                    {"whatsappOrigin", "https://wa.me"},
                    {"supportPhone", "5511999990000"},
                    {"gatewayHost", host}}))
        << gateway;
  }
}

TEST(DevPageDeployment, AValueNeverBecomesScript) {
  DeploymentValues values;
  // Holds a quote, a closing parenthesis with semicolon, a comment opener, a double quote and a
  // line break, each of which could end a string or statement if copied unescaped.
  values.site_url = "https://x');alert(1);//\"\n";
  const std::string script = page_deployment_script(values);
  EXPECT_EQ(members_of(script)["siteOrigin"], values.site_url);
  EXPECT_EQ(script.find('\n'), script.find("\nexport")) << "one comment line, one statement";
  EXPECT_EQ(script.back(), '\n');
  // One line break ends the comment and one ends the statement; the break inside the value must
  // therefore have been escaped.
  EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), 2);
}

}  // namespace
}  // namespace qv::dev
