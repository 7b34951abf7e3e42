#include "core/reports.h"

#include <gtest/gtest.h>

#include <string_view>

namespace qv {
namespace {

// The page and the integration suites read these texts; the names in code may change, they may
// not.
TEST(Reports, ConfigurationStatesKeepTheirBridgeTexts) {
  struct Case {
    ConfigurationState state;
    std::string_view text;
  };
  for (const Case& c :
       {Case{ConfigurationState::none, "none"}, Case{ConfigurationState::other, "other"},
        Case{ConfigurationState::ours, "vantrel"},
        Case{ConfigurationState::ours_other_key, "vantrel_other_key"},
        Case{ConfigurationState::ours_incomplete, "vantrel_incomplete"}}) {
    EXPECT_EQ(to_string(c.state), c.text);
  }
}

}  // namespace
}  // namespace qv
