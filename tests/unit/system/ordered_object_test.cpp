#include "system/formats/ordered_object.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

struct RemoveCase {
  std::string before;
  std::string key;
  bool removed;
  std::string after;
};

TEST(OrderedObject, RemovingMovesTheLastMemberIntoTheGap) {
  const std::vector<RemoveCase> cases = {
      {R"({"a":1,"b":2,"c":3,"d":4})", "b", true, R"({"a":1,"d":4,"c":3})"},
      {R"({"a":1,"b":2,"c":3,"d":4})", "a", true, R"({"d":4,"b":2,"c":3})"},
      {R"({"a":1,"b":2,"c":3,"d":4})", "d", true, R"({"a":1,"b":2,"c":3})"},
      {R"({"a":1,"b":{"x":[1]},"c":"s"})", "a", true, R"({"c":"s","b":{"x":[1]}})"},
      {R"({"only":true})", "only", true, "{}"},
      {R"({"a":1,"b":2})", "z", false, R"({"a":1,"b":2})"},
      {"{}", "a", false, "{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before + " - " + c.key);
    Json object = Json::parse(c.before);
    EXPECT_EQ(remove_member(object, c.key), c.removed);
    EXPECT_EQ(object.dump(), c.after);
    // The object still finds every member by key after the move.
    const Json expected = Json::parse(c.after);
    for (const auto& [key, value] : expected.items()) EXPECT_EQ(object.at(key), value);
  }
}

TEST(OrderedObject, PuttingReplacesInPlaceOrAppends) {
  Json object = Json::parse(R"({"a":1,"b":2,"c":3})");
  put_member(object, "b", Json::array({"x"}));
  EXPECT_EQ(object.dump(), R"({"a":1,"b":["x"],"c":3})");
  put_member(object, "new", nullptr);
  EXPECT_EQ(object.dump(), R"({"a":1,"b":["x"],"c":3,"new":null})");

  Json empty;  // null becomes an object
  put_member(empty, "k", 1);
  EXPECT_EQ(empty.dump(), R"({"k":1})");

  Json not_object = Json::array();
  EXPECT_FALSE(remove_member(not_object, "k"));
}

}  // namespace
}  // namespace qv
