/*
 * Checks the functions that read and edit the desktop app's configuration library: an index naming
 * the applied entry, and one JSON file per entry. The first tests go from the index to the gateway
 * state and then to the key in the applied entry's file. The later ones take the entries out of
 * the index, then add or remove ours and compare the whole index as text. An entry counts as ours
 * by its exact name, and whatever else the index holds must survive.
 */
#include "targets/claude_app_library.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "system/formats/settings_json.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

Json parse(const std::string& text) {
  return Json::parse(text);
}

TEST(ClaudeAppLibrary, GatewayStateFromTheIndex) {
  struct Case {
    const char* name;
    std::optional<std::string> index;
    GatewayState expected;
  };
  // The applied id is looked up first and the name of that entry then decides. With "u" applied
  // the result is `other`, even though an entry of ours is also in the list. An id that is not
  // text counts as nothing applied, while a text id that leads to no readable entry still means
  // that something else is in use.
  const Case cases[] = {
      {"no index", std::nullopt, GatewayState::none},
      {"no applied id", R"({"entries":[{"id":"a","name":"Quorvane"}]})", GatewayState::none},
      {"applied id not text", R"({"appliedId":7,"entries":[{"id":7,"name":"Quorvane"}]})",
       GatewayState::none},
      {"applied own entry",
       R"({"appliedId":"a","entries":[{"id":"u","name":"Mine"},{"id":"a","name":"Quorvane"}]})",
       GatewayState::ours},
      {"applied user entry, own entry present",
       R"({"appliedId":"u","entries":[{"id":"u","name":"Mine"},{"id":"a","name":"Quorvane"}]})",
       GatewayState::other},
      {"name differs in case", R"({"appliedId":"a","entries":[{"id":"a","name":"quorvane"}]})",
       GatewayState::other},
      {"name with a trailing space",
       R"({"appliedId":"a","entries":[{"id":"a","name":"Quorvane "}]})", GatewayState::other},
      {"entries missing", R"({"appliedId":"a"})", GatewayState::other},
      {"entries not an array", R"({"appliedId":"a","entries":{"id":"a","name":"Quorvane"}})",
       GatewayState::other},
      {"entry not an object", R"({"appliedId":"a","entries":["a"]})", GatewayState::other},
  };
  for (const Case& c : cases) {
    // Left empty when the case has no index, which is how a missing file is told apart from one
    // without an applied id.
    std::optional<Json> index;
    if (c.index) index = parse(*c.index);
    EXPECT_EQ(claude_app_gateway_state(index), c.expected) << c.name;
  }
}

TEST(ClaudeAppLibrary, KeyStateFromTheAppliedEntryFile) {
  struct Case {
    const char* name;
    std::optional<std::string> entry_file;  // content of a.json; nullopt: no file
    std::optional<std::string> key;
    std::optional<IncompleteReason> reason;
  };
  // Blank content and broken content give different reasons: " \n" is read as a file without a
  // key, while "{nope" and an array are unreadable. A key that is present comes back as written,
  // so "sk-abc " keeps its trailing space.
  const Case cases[] = {
      {"key present", R"({"inferenceGatewayApiKey":"sk-abc "})", "sk-abc ", std::nullopt},
      {"file missing", std::nullopt, std::nullopt, IncompleteReason::missing_profile_file},
      {"not json", "{nope", std::nullopt, IncompleteReason::profile_unreadable},
      {"array", "[]", std::nullopt, IncompleteReason::profile_unreadable},
      {"blank file", " \n", std::nullopt, IncompleteReason::missing_api_key},
      {"no key member", R"({"inferenceProvider":"gateway"})", std::nullopt,
       IncompleteReason::missing_api_key},
      {"blank key", R"({"inferenceGatewayApiKey":" \t"})", std::nullopt,
       IncompleteReason::missing_api_key},
      {"key not text", R"({"inferenceGatewayApiKey":12})", std::nullopt,
       IncompleteReason::missing_api_key},
      {"byte-order mark", "\xEF\xBB\xBF{\"inferenceGatewayApiKey\":\"sk-x\"}", "sk-x",
       std::nullopt},
  };
  for (const Case& c : cases) {
    TempDir folder;
    if (c.entry_file) write_file(folder / "a.json", *c.entry_file);
    // The applied id "a" leads to a.json in this folder, the file written just above when the case
    // has one.
    auto state = claude_app_key_state(folder.path(), parse(R"({"appliedId":"a"})"));
    ASSERT_TRUE(state.has_value()) << c.name;
    EXPECT_EQ(state->key, c.key) << c.name;
    EXPECT_EQ(state->incomplete, c.reason) << c.name;
  }

  TempDir folder;
  // Without an index there is no applied entry to judge, so the state has neither a key nor a
  // reason for being incomplete.
  auto none = claude_app_key_state(folder.path(), std::nullopt);
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->key.has_value());
  EXPECT_FALSE(none->incomplete.has_value());

  // A folder where the entry file should be cannot be read: an error, not an incomplete setup.
  fs::create_directories(folder / "a.json");
  auto unreadable = claude_app_key_state(folder.path(), parse(R"({"appliedId":"a"})"));
  // The call itself fails here, unlike in the table above, where a bad entry file still gives a
  // state with a reason in it.
  ASSERT_FALSE(unreadable.has_value());
  EXPECT_EQ(unreadable.error().kind(), ErrorKind::io);
}

TEST(ClaudeAppLibrary, EntryIdsNeverReachOutsideTheFolder) {
  const fs::path folder = "/lib";
  EXPECT_EQ(claude_app_entry_file(folder, "5f0c2c4e-1d7a-4b7e-9a51-0c6f3c0d2b11"),
            fs::path("/lib/5f0c2c4e-1d7a-4b7e-9a51-0c6f3c0d2b11.json"));
  EXPECT_EQ(claude_app_entry_file(folder, "my profile"), fs::path("/lib/my profile.json"));
  // An id becomes a file name, so it is refused when it is empty, a dot name, or contains a slash,
  // a backslash or a drive prefix. Both separators are refused on every platform.
  for (const char* id : {"", ".", "..", "../secret", "a/b", "a\\b", "C:x", "/etc/passwd"}) {
    EXPECT_FALSE(claude_app_entry_file(folder, id).has_value()) << id;
  }
  // The length is given so that the NUL byte is part of the id. A plain literal would end there
  // and test the valid id "a".
  EXPECT_FALSE(claude_app_entry_file(folder, std::string("a\0b", 3)).has_value());

  // An applied id that names something outside the library reads as a missing entry file.
  TempDir root;
  fs::create_directories(root / "lib");
  // The file outside really exists and holds a key, so following the id would return that key and
  // fail the test. Without it, a missing file would give the same result for the wrong reason.
  write_file(root / "outside.json", R"({"inferenceGatewayApiKey":"sk-leak"})");
  auto state = claude_app_key_state(root / "lib", parse(R"({"appliedId":"../outside"})"));
  ASSERT_TRUE(state.has_value());
  EXPECT_FALSE(state->key.has_value());
  EXPECT_EQ(state->incomplete, IncompleteReason::missing_profile_file);
}

TEST(ClaudeAppLibrary, EntryDocumentLayout) {
  // Compared as text because the order of the members is part of the layout. The quote in the key
  // is escaped, while the accented letter and the slash in the model id are written as they are.
  EXPECT_EQ(render_settings_json(claude_app_entry_document(
                "https://gw.example", "sk-é\"1", {"claude-sonnet-4-5", "anthropic/claude-opus-4"})),
            "{\n"
            "  \"inferenceProvider\": \"gateway\",\n"
            "  \"inferenceCredentialKind\": \"static\",\n"
            "  \"inferenceGatewayBaseUrl\": \"https://gw.example\",\n"
            "  \"inferenceGatewayApiKey\": \"sk-é\\\"1\",\n"
            "  \"inferenceGatewayAuthScheme\": \"x-api-key\",\n"
            "  \"inferenceModels\": [\n"
            "    \"claude-sonnet-4-5\",\n"
            "    \"anthropic/claude-opus-4\"\n"
            "  ]\n"
            "}\n");
}

TEST(ClaudeAppLibrary, EntriesMustBeAnArray) {
  struct Case {
    const char* index;
    std::optional<std::string> entries;  // nullopt: invalid_existing
  };
  // A missing or null member counts as an empty list, since entries can then be added without
  // losing anything. Any other type is existing content that would be overwritten, so it is
  // refused.
  const Case cases[] = {
      {R"({})", "[]"},
      {R"({"entries":null})", "[]"},
      {R"({"entries":[{"id":"u"}]})", R"([{"id":"u"}])"},
      {R"({"entries":{}})", std::nullopt},
      {R"({"entries":"a"})", std::nullopt},
      {R"({"entries":3})", std::nullopt},
  };
  for (const Case& c : cases) {
    auto entries = claude_app_entries(parse(c.index), "/lib/_meta.json");
    if (c.entries) {
      ASSERT_TRUE(entries.has_value()) << c.index;
      EXPECT_EQ(*entries, parse(*c.entries)) << c.index;
    } else {
      ASSERT_FALSE(entries.has_value()) << c.index;
      EXPECT_EQ(entries.error().kind(), ErrorKind::invalid_existing);
      // The path given to the call is not opened; it serves to name the file in the error.
      EXPECT_EQ(entries.error().detail(), "/lib/_meta.json");
    }
  }
}

TEST(ClaudeAppLibrary, ApplyingOurEntry) {
  struct Case {
    const char* name;
    const char* before;
    const char* after;
    std::vector<std::string> dropped;
  };
  // In the third case the own entry without an id is dropped like the others but adds nothing to
  // the returned list, which is just "o1" and "o2". In the last case the number, the text and the
  // name in capitals do not match ours, so they stay ahead of the new entry.
  const Case cases[] = {
      {"empty index", R"({})", R"({"appliedId":"N","entries":[{"id":"N","name":"Quorvane"}]})", {}},
      {"user entries keep their order, other members stay",
       R"({"theme":"dark","appliedId":"u1","entries":[{"id":"u1","name":"A"},{"id":"u2","name":"B","x":1}],"z":true})",
       R"({"theme":"dark","appliedId":"N","z":true,"entries":[{"id":"u1","name":"A"},{"id":"u2","name":"B","x":1},{"id":"N","name":"Quorvane"}]})",
       {}},
      {"earlier own entries are dropped, in index order",
       R"({"entries":[{"id":"o1","name":"Quorvane"},{"id":"u","name":"A"},{"name":"Quorvane"},{"id":"o2","name":"Quorvane","extra":1}],"appliedId":"o2"})",
       R"({"appliedId":"N","entries":[{"id":"u","name":"A"},{"id":"N","name":"Quorvane"}]})",
       {"o1", "o2"}},
      {"odd entries are the user's",
       R"({"entries":[3,"x",{"id":"q","name":"QUORVANE"}]})",
       R"({"appliedId":"N","entries":[3,"x",{"id":"q","name":"QUORVANE"},{"id":"N","name":"Quorvane"}]})",
       {}},
  };
  for (const Case& c : cases) {
    Json index = parse(c.before);
    auto entries = claude_app_entries(index, "/lib/_meta.json");
    ASSERT_TRUE(entries.has_value()) << c.name;
    const auto dropped = apply_claude_app_entry(index, *entries, "N");
    // Dumps are compared so that member order counts too. In the second case `entries` stood
    // before `z` and is expected after it, while `appliedId` keeps its place and only changes its
    // value.
    EXPECT_EQ(index.dump(), parse(c.after).dump()) << c.name;
    EXPECT_EQ(dropped, c.dropped) << c.name;
  }
}

TEST(ClaudeAppLibrary, RemovingOurEntries) {
  struct Case {
    const char* name;
    const char* before;
    std::optional<std::string> previous;
    const char* after;
  };
  // The previous id is applied again only if an entry with that id is left once ours are gone. "u"
  // was deleted in the second case and "O" is one of ours in the last, so both end with no applied
  // id. When the user has applied another entry in the meantime, that choice stands and the
  // previous id "x" is ignored.
  const Case cases[] = {
      {"previous entry applied again",
       R"({"appliedId":"N","entries":[{"id":"u","name":"A"},{"id":"N","name":"Quorvane"}],"k":1})",
       "u", R"({"k":1,"entries":[{"id":"u","name":"A"}],"appliedId":"u"})"},
      {"previous entry deleted by the user",
       R"({"appliedId":"N","entries":[{"id":"v","name":"A"},{"id":"N","name":"Quorvane"}]})", "u",
       R"({"entries":[{"id":"v","name":"A"}]})"},
      {"nothing applied before us", R"({"appliedId":"N","entries":[{"id":"N","name":"Quorvane"}]})",
       std::nullopt, R"({"entries":[]})"},
      {"a user entry stays applied",
       R"({"appliedId":"u","entries":[{"id":"N","name":"Quorvane"},{"id":"u","name":"A"}]})", "x",
       R"({"appliedId":"u","entries":[{"id":"u","name":"A"}]})"},
      {"previous id naming our own entry is not re-applied",
       R"({"appliedId":"N","entries":[{"id":"N","name":"Quorvane"},{"id":"O","name":"Quorvane"}]})",
       "O", R"({"entries":[]})"},
  };
  for (const Case& c : cases) {
    Json index = parse(c.before);
    auto entries = claude_app_entries(index, "/lib/_meta.json");
    ASSERT_TRUE(entries.has_value()) << c.name;
    // Takes the entries as read from this same index, because it writes the filtered list back and
    // checks the previous id against it.
    remove_claude_app_entries(index, *entries, c.previous);
    EXPECT_EQ(index.dump(), parse(c.after).dump()) << c.name;
  }
}

}  // namespace
}  // namespace qv
