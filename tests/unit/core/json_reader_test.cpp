#include "core/json_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// An object nested `depth` levels deep, the innermost holding a number.
std::string nested_objects(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
  text += "1";
  text.append(depth, '}');
  return text;
}

struct RefusedCase {
  const char* name;
  std::string text;
  std::string reason_start;
};

TEST(ReadJson, RefusesWhatIsNotExactlyOneValueAndSaysWhy) {
  const std::string syntax = "[json.exception.parse_error";
  const std::vector<RefusedCase> cases = {
      {"NUL after the value", std::string("{\"a\":1}") + '\0' + "{\"b\":2}",
       "o JSON contém um byte NUL na posição 7"},
      {"NUL alone after the value", std::string("[1]") + '\0',
       "o JSON contém um byte NUL na posição 3"},
      {"NUL inside a string", std::string("{\"a\":\"x") + '\0' + "y\"}",
       "o JSON contém um byte NUL na posição 7"},
      {"NUL before the value", '\0' + std::string("{}"), "o JSON contém um byte NUL na posição 0"},
      {"text after the value", "{\"a\":1} x", syntax},
      {"two values", "{} {}", syntax},
      {"empty", "", syntax},
      {"unterminated", "{\"a\":", syntax},
      {"objects one level too deep", nested_objects(kMaxJsonDepth + 1),
       "o JSON passa de 512 níveis de aninhamento"},
      {"arrays one level too deep", nested_arrays(kMaxJsonDepth + 1),
       "o JSON passa de 512 níveis de aninhamento"},
      {"5000 levels", nested_objects(5000), "o JSON passa de 512 níveis de aninhamento"},
      {"a million open brackets", std::string(1'000'000, '['),
       "o JSON passa de 512 níveis de aninhamento"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = read_json(c.text);
    ASSERT_FALSE(read.has_value()) << read->dump();
    EXPECT_THAT(read.error(), ::testing::StartsWith(c.reason_start));
  }
}

TEST(ReadJson, TheDepthLimitCountsObjectsAndArraysAlike) {
  for (const std::size_t limit : {std::size_t{1}, std::size_t{3}, kMaxJsonDepth}) {
    SCOPED_TRACE(limit);
    EXPECT_TRUE(read_json(nested_objects(limit), limit).has_value());
    EXPECT_TRUE(read_json(nested_arrays(limit), limit).has_value());
    EXPECT_FALSE(read_json(nested_objects(limit + 1), limit).has_value());
    EXPECT_FALSE(read_json(nested_arrays(limit + 1), limit).has_value());
  }
  // Siblings do not add up, and brackets inside strings are text.
  EXPECT_TRUE(read_json(R"([[1],[2],{"a":[3]}])", 3).has_value());
  EXPECT_FALSE(read_json(R"([[1],[2],{"a":[3]}])", 2).has_value());
  EXPECT_TRUE(read_json(R"({"a":"[[[[{{{{"})", 1).has_value());
  // Scalars need no level at all.
  EXPECT_EQ(read_json("\"x\"", 0).value(), Json("x"));
  EXPECT_FALSE(read_json("[]", 0).has_value());
}

// What the library's own reader builds, member order and repeated keys included, is what we
// build; objects past the size where lookups stop scanning are covered too.
TEST(ReadJson, BuildsTheSameValueAsTheLibrarysReader) {
  std::string many = "{";
  for (int i = 0; i < 100; ++i)
    many += "\"k" + std::to_string(99 - i) + "\":" + std::to_string(i) + ",";
  many += "\"k50\":\"again\",\"k0\":{\"x\":1},\"k99\":[\"last\"]}";
  const std::vector<std::string> texts = {
      R"({"b":1,"a":[true,null,{"z":1,"y":2}],"c":"x","d":-1.5e3,"e":18446744073709551615})",
      R"({"a":1,"b":2,"a":3})",
      R"({"a":{"x":1},"b":2,"a":[4]})",
      R"({"a":{"a":{"a":1,"a":2},"a":3}})",
      R"([{"k":1,"k":{"k":2}},[],{}])",
      R"("\u00e9\ud83d\ude00")",
      many,
      " 42 ",
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    const auto read = read_json(text);
    ASSERT_TRUE(read.has_value()) << read.error();
    const Json expected = Json::parse(text);
    EXPECT_EQ(read->dump(), expected.dump());
    EXPECT_EQ(*read, expected);
  }
  // A repeated key keeps its first place and takes its last value.
  EXPECT_EQ(read_json(R"({"a":1,"b":2,"a":3})")->dump(), R"({"a":3,"b":2})");
  EXPECT_EQ(read_json(many)->dump().substr(0, 22), R"({"k99":["last"],"k98":)");
}

// The value found by key after reading is the one the text gave that key, in a large object.
TEST(ReadJson, LargeObjectsFindEveryMemberByKey) {
  std::string text = "{";
  for (int i = 0; i < 5000; ++i)
    text += (i ? ",\"m" : "\"m") + std::to_string(i) + "\":" + std::to_string(i);
  text += "}";
  const auto read = read_json(text);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->size(), 5000u);
  for (int i = 0; i < 5000; i += 499)
    EXPECT_EQ(read->at(std::string("m").append(std::to_string(i))), i);
}

}  // namespace
}  // namespace qv
