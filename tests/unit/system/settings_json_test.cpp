#include "system/formats/settings_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace qv {
namespace {

Json ordered(std::string_view text) {
  return Json::parse(text);
}

struct RenderCase {
  const char* name;
  Json value;
  std::string text;
};

TEST(RenderSettingsJson, WritesTheFixedLayoutByteForByte) {
  const std::vector<RenderCase> cases = {
      {"members on their own lines, empty object inline", ordered(R"({"a":1,"b":{}})"),
       "{\n  \"a\": 1,\n  \"b\": {}\n}\n"},
      {"empty object", Json::object(), "{}\n"},
      {"empty array", Json::array(), "[]\n"},
      {"nesting indents two spaces per level, order kept",
       ordered(R"({"env":{"Z":"1","A":[1,[],{"k":null}]},"t":true,"f":false})"),
       "{\n"
       "  \"env\": {\n"
       "    \"Z\": \"1\",\n"
       "    \"A\": [\n"
       "      1,\n"
       "      [],\n"
       "      {\n"
       "        \"k\": null\n"
       "      }\n"
       "    ]\n"
       "  },\n"
       "  \"t\": true,\n"
       "  \"f\": false\n"
       "}\n"},
      {"only quote, backslash and control characters escaped",
       Json("q\" b\\ s/ \b\t\n\f\r \x01\x1f\x7f é 😀"),
       "\"q\\\" b\\\\ s/ \\b\\t\\n\\f\\r \\u0001\\u001f\x7f é 😀\"\n"},
      {"keys escaped the same way", ordered(R"({"a\"\u0002/é":0})"),
       "{\n  \"a\\\"\\u0002/é\": 0\n}\n"},
      {"invalid UTF-8 built in code becomes U+FFFD", Json(std::string("a\xff\xc3")),
       "\"a\xEF\xBF\xBD\xEF\xBF\xBD\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(render_settings_json(c.value), c.text);
  }
}

TEST(RenderSettingsJson, WritesNumbersExactlyAndShortest) {
  const std::vector<std::pair<Json, std::string>> cases = {
      {Json(1), "1"},
      {Json(-42), "-42"},
      {Json(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {Json(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
      {Json(1.0), "1.0"},
      {Json(0.0), "0.0"},
      {Json(-0.0), "-0.0"},
      {Json(0.1), "0.1"},
      {Json(0.1 + 0.2), "0.30000000000000004"},
      {Json(-2.5), "-2.5"},
      {Json(123.456), "123.456"},
      {Json(1234567.0), "1234567.0"},
      {Json(1e15), "1000000000000000.0"},
      {Json(1e16), "1e16"},
      {Json(1.5e16), "1.5e16"},
      {Json(0.001), "0.001"},
      {Json(1e-5), "0.00001"},
      {Json(1e-6), "1e-6"},
      {Json(1.5e-7), "1.5e-7"},
      {Json(1e300), "1e300"},
      {Json(5e-324), "5e-324"},
      {Json(std::numeric_limits<double>::max()), "1.7976931348623157e308"},
      {Json(std::nan("")), "null"},
      {Json(std::numeric_limits<double>::infinity()), "null"},
  };
  for (const auto& [value, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(render_settings_json(value), text + "\n");
    if (text != "null") {
      // What we write reads back as the same number, still fractional when it was.
      const Json back = Json::parse(text);
      EXPECT_EQ(back, value);
      EXPECT_EQ(back.is_number_float(), value.is_number_float());
      if (value.is_number_float()) {
        EXPECT_EQ(std::signbit(back.get<double>()), std::signbit(value.get<double>()));
      }
    }
  }
}

struct ParseCase {
  const char* name;
  std::string text;
  std::optional<std::string> object;  // compact form of the result, nullopt when refused
};

TEST(ParseJsonObject, AcceptsOnlyAnObjectAfterByteOrderMarksAndBlankText) {
  const std::vector<ParseCase> cases = {
      {"empty text", "", "{}"},
      {"white space only", " \t\r\n", "{}"},
      {"Unicode white space only", "\xC2\xA0\xE2\x80\xA8\xE3\x80\x80", "{}"},
      {"byte-order mark only", "\xEF\xBB\xBF", "{}"},
      {"byte-order mark and empty object", "\xEF\xBB\xBF{}", "{}"},
      {"every leading byte-order mark", "\xEF\xBB\xBF\xEF\xBB\xBF{\"a\":1}", R"({"a":1})"},
      {"byte-order mark after white space is content", " \xEF\xBB\xBF{}", std::nullopt},
      {"members keep the file's order", R"( {"b":1,"a":[true,null],"c":"x"} )",
       R"({"b":1,"a":[true,null],"c":"x"})"},
      {"array", "[]", std::nullopt},
      {"null", "null", std::nullopt},
      {"number", "1", std::nullopt},
      {"string", "\"x\"", std::nullopt},
      {"unterminated", "{\"a\":1", std::nullopt},
      {"trailing comma", "{\"a\":1,}", std::nullopt},
      {"two documents", "{} {}", std::nullopt},
      {"comment", "// note\n{}", std::nullopt},
      {"lone surrogate escape", R"({"a":"\ud800"})", std::nullopt},
      {"number out of range", R"({"a":1e999})", std::nullopt},
      {"invalid UTF-8 in a string", "{\"a\":\"\xff\"}", std::nullopt},
      {"text after a NUL byte", std::string("{\"a\":1}") + '\0' + "{\"b\":2}", std::nullopt},
      {"a NUL byte at the end", std::string("{\"a\":1}") + '\0', std::nullopt},
      {"a NUL byte after a byte-order mark", std::string("\xEF\xBB\xBF") + '\0' + "{}",
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parse_json_object(c.text);
    ASSERT_EQ(parsed.has_value(), c.object.has_value());
    if (parsed) {
      EXPECT_EQ(parsed->dump(), *c.object);
    }
  }
}

std::string nested_objects(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
  text += "1";
  text.append(depth, '}');
  return text;
}

TEST(ParseJsonObject, RefusesDocumentsNestedTooDeeplyWithoutCrashing) {
  EXPECT_TRUE(parse_json_object(nested_objects(kMaxSettingsDepth)).has_value());
  EXPECT_FALSE(parse_json_object(nested_objects(kMaxSettingsDepth + 1)).has_value());
  EXPECT_FALSE(parse_json_object(nested_objects(5000)).has_value());
  // The state file may go one level deeper than the files whose values it keeps.
  EXPECT_TRUE(parse_json_object(nested_objects(kMaxJsonDepth), kMaxJsonDepth).has_value());
  EXPECT_FALSE(parse_json_object(nested_objects(kMaxJsonDepth + 1), kMaxJsonDepth).has_value());
  EXPECT_FALSE(parse_json_object(std::string(1'000'000, '[')).has_value());
  EXPECT_FALSE(parse_json_object("{\"a\":" + std::string(1'000'000, '{')).has_value());
  // Brackets inside strings are text, not nesting.
  const std::string brackets(10'000, '[');
  const auto in_string = parse_json_object("{\"a\":\"" + brackets + "\\\"" + brackets + "\"}");
  ASSERT_TRUE(in_string.has_value());
  EXPECT_EQ((*in_string)["a"], brackets + "\"" + brackets);
}

TEST(RenderSettingsJson, ReadsBackToTheSameDocument) {
  const Json document = ordered(
      R"({"z":{"n":-7,"u":18446744073709551615,"f":[0.5,1e-9,2.0,1e22]},"s":"tab\t\u0000é/",)"
      R"("a":[[],{},[{"deep":[null,false]}]],"":""})");
  const std::string text = render_settings_json(document);
  const auto back = parse_json_object(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->dump(), document.dump());
  EXPECT_EQ(render_settings_json(*back), text);
}

}  // namespace
}  // namespace qv
