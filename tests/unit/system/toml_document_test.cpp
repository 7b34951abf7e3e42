#include "system/formats/toml_document.h"

#include <functional>

#include <gtest/gtest.h>

#include "support/toml_fixtures.h"

namespace qv {
namespace {

using qv::testing::toml_fixtures;

toml::table data_of(std::string_view text) {
  return toml::parse(text);
}

TomlDocument parsed(std::string_view text) {
  auto document = TomlDocument::parse(text, "config.toml");
  EXPECT_TRUE(document.has_value()) << document.error().message();
  return std::move(*document);
}

TEST(TomlDocument, RendersEveryFixtureByteForByte) {
  const auto fixtures = toml_fixtures();
  ASSERT_GE(fixtures.size(), 10u) << "fixtures not found";
  for (const auto& fixture : fixtures) {
    SCOPED_TRACE(fixture.name);
    auto document = TomlDocument::parse(fixture.text, fixture.name);
    ASSERT_TRUE(document.has_value()) << document.error().message();
    EXPECT_EQ(document->render(), fixture.text);
    auto values = document->values();
    ASSERT_TRUE(values.has_value());
    EXPECT_EQ(*values, data_of(fixture.text));
  }
}

TEST(TomlDocument, RefusesTextThatIsNotToml) {
  const std::vector<std::string> texts = {
      "model = ",
      "model = \"unterminated\n",
      "model = \"a\"\nmodel = \"b\"\n",
      "[tui]\nx = 1\n[tui]\ny = 2\n",
      "[[hooks]]\n[hooks]\n",
      "a.b = 1\n[a.b]\n",
      "x = { a = 1, }\n",
      "key = 'text'\rnext = 1\n",
      "{ \"model\": \"gpt-5\" }",
      std::string("model = \"a\0b\"", 13),
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    auto document = TomlDocument::parse(text, "C:\\Users\\ana\\.codex\\config.toml");
    ASSERT_FALSE(document.has_value());
    EXPECT_EQ(document.error().kind(), ErrorKind::invalid_existing);
    EXPECT_NE(document.error().message().find("C:\\Users\\ana\\.codex\\config.toml: "),
              std::string::npos)
        << document.error().message();
  }
}

struct EditCase {
  const char* label;
  std::string before;
  std::function<void(TomlDocument&)> edit;
  std::string after;
};

const std::vector<std::pair<std::string, std::string>> kOurs = {
    {"name", "Vantrel"},
    {"base_url", "https://gateway.example/v1"},
    {"wire_api", "responses"},
    {"env_key", "VANTREL_API_KEY"},
};
constexpr std::string_view kOursSection =
    "[model_providers.vantrel-app]\nname = \"Vantrel\"\nbase_url = "
    "\"https://gateway.example/v1\"\nwire_api = \"responses\"\nenv_key = \"VANTREL_API_KEY\"\n";

void set_model(TomlDocument& d) {
  d.set_text("model", "gpt-q");
}
void add_ours(TomlDocument& d) {
  ASSERT_TRUE(d.prepare_section_parent("model_providers").has_value());
  d.add_section("model_providers", "vantrel-app", kOurs);
}

// Each edit against the exact text it must produce; everything else stays as it was.
TEST(TomlDocument, EditsTouchOnlyWhatTheyChange) {
  const std::string ours(kOursSection);
  const std::vector<EditCase> cases = {
      {"value replaced in place, comment and spacing kept",
       "# top\nmodel   =  \"o3\"   # best one\nother = 1\n", set_model,
       "# top\nmodel   =  \"gpt-q\"   # best one\nother = 1\n"},
      {"quoted key and multi-line value replaced", "'model' = \"\"\"\nlong\ntext\"\"\"\n[t]\n",
       set_model, "'model' = \"gpt-q\"\n[t]\n"},
      {"missing key after the last top-level key",
       "a = 1\n# about b\nb = [\n  1,\n]\n\n# section\n[t]\nx = 1\n", set_model,
       "a = 1\n# about b\nb = [\n  1,\n]\nmodel = \"gpt-q\"\n\n# section\n[t]\nx = 1\n"},
      {"missing key with no top-level keys goes before the first section and its comments",
       "# file header\n\n# about t\n[t]\nx = 1\n", set_model,
       "# file header\nmodel = \"gpt-q\"\n\n# about t\n[t]\nx = 1\n"},
      {"missing key before a first header that starts the file", "[t]\nx = 1\n", set_model,
       "model = \"gpt-q\"\n\n[t]\nx = 1\n"},
      {"missing key in an empty document", "", set_model, "model = \"gpt-q\"\n"},
      {"missing key after a last line without line end", "a = 1", set_model,
       "a = 1\nmodel = \"gpt-q\"\n"},
      {"missing key in a CRLF document", "a = 1\r\n\r\n[t]\r\n", set_model,
       "a = 1\r\nmodel = \"gpt-q\"\r\n\r\n[t]\r\n"},
      {"key written as a table becomes a key", "a = 1\n\n[model]\nname = \"x\"\n\n[t]\n", set_model,
       "a = 1\nmodel = \"gpt-q\"\n\n[t]\n"},
      {"key written as dotted keys becomes a key", "model.name = \"x\"\nmodel.size = 2\nb = 1\n",
       set_model, "b = 1\nmodel = \"gpt-q\"\n"},
      {"text escaped as a basic string", "model = 'x'\n",
       [](TomlDocument& d) { d.set_text("model", "a\"b\\c\nd\te\x01\x7f ção 新"); },
       "model = \"a\\\"b\\\\c\\nd\\te\\u0001\\u007F ção 新\"\n"},
      {"section added at the end, set apart by a blank line", "model = \"x\"\n", add_ours,
       "model = \"x\"\n\n" + ours},
      {"section added after the parent's sections and their comments, before the next",
       "[model_providers.openai]\nname = \"O\"\n# still openai\n\n# about tui\n[tui]\nx = 1\n",
       add_ours,
       "[model_providers.openai]\nname = \"O\"\n# still openai\n\n" + ours +
           "\n# about tui\n[tui]\nx = 1\n"},
      {"section added after the deepest section of the parent",
       "[model_providers.a]\n[model_providers.a.headers]\nX = \"1\"\n[tui]\n", add_ours,
       "[model_providers.a]\n[model_providers.a.headers]\nX = \"1\"\n\n" + ours + "[tui]\n"},
      {"section added to a document without a final line end", "[tui]\nx = 1", add_ours,
       "[tui]\nx = 1\n\n" + ours},
      {"empty parent header dropped, its comment kept",
       "[model_providers]\n# providers\n\n[model_providers.openai]\nname = \"O\"\n", add_ours,
       "# providers\n\n[model_providers.openai]\nname = \"O\"\n\n" + ours},
      {"parent header holding entries kept", "[model_providers]\nopenai.name = \"O\"\n", add_ours,
       "[model_providers]\nopenai.name = \"O\"\n\n" + ours},
      {"dotted parent rewritten as sections",
       "model_providers.a.name = \"A\"  # mine\nx = 1\nmodel_providers.b.url = 'u'\n"
       "model_providers.top = 3\n\n[tui]\n",
       add_ours,
       "x = 1\n\n[tui]\n\n[model_providers]\ntop = 3\n\n[model_providers.a]\nname = \"A\"  "
       "# mine\n\n[model_providers.b]\nurl = 'u'\n\n" +
           ours},
      {"inline parent rewritten as sections",
       "model_providers = { a = { name = \"A\", h = { k = 'v' } }, b.url = \"u\", top = 3 }\n",
       add_ours,
       "[model_providers]\ntop = 3\n\n[model_providers.a]\nname = \"A\"\nh = { k = 'v' }\n\n"
       "[model_providers.b]\nurl = \"u\"\n\n" +
           ours},
      {"our section removed with the blank line before it", "model = \"x\"\n\n" + ours,
       [](TomlDocument& d) {
         EXPECT_TRUE(d.remove({"model_providers", "vantrel-app"}));
       },
       "model = \"x\"\n"},
      {"section removed, comments after it kept",
       "[a]\nx = 1\n\n[model_providers.vantrel-app]\nname = \"V\"\n# about b\n[b]\n",
       [](TomlDocument& d) {
         EXPECT_TRUE(d.remove({"model_providers", "vantrel-app"}));
       },
       "[a]\nx = 1\n\n# about b\n[b]\n"},
      {"sub-sections, dotted and inline members removed",
       "[model_providers]\nvantrel-app.name = \"V\"\nother = 1\n[model_providers.vantrel-app.h]\n"
       "x = 1\n[t]\nm.vantrel-app = 1\n",
       [](TomlDocument& d) {
         EXPECT_TRUE(d.remove({"model_providers", "vantrel-app"}));
       },
       "[model_providers]\nother = 1\n[t]\nm.vantrel-app = 1\n"},
      {"member of a top-level inline table removed",
       "model_providers = { vantrel-app = { name = \"V\" }, a = { name = \"A\" } }\n",
       [](TomlDocument& d) {
         EXPECT_TRUE(d.remove({"model_providers", "vantrel-app"}));
       },
       "[model_providers.a]\nname = \"A\"\n"},
      {"nothing to remove", "a = 1\n[b]\nc = 2\n",
       [](TomlDocument& d) {
         EXPECT_FALSE(d.remove({"model_providers", "vantrel-app"}));
       },
       "a = 1\n[b]\nc = 2\n"},
      {"top-level keys removed", "model = \"x\" # m\nmodel_provider = \"p\"\nkeep = 1\n",
       [](TomlDocument& d) {
         EXPECT_TRUE(d.remove({"model_provider"}));
         EXPECT_TRUE(d.remove({"model"}));
       },
       "keep = 1\n"},
      {"empty parent header removed", "a = 1\n\n[model_providers]\n\n[b]\n",
       [](TomlDocument& d) { EXPECT_TRUE(d.remove_empty_table("model_providers")); },
       "a = 1\n\n[b]\n"},
      {"empty inline parent removed", "a = 1\nmodel_providers = {}\n",
       [](TomlDocument& d) { EXPECT_TRUE(d.remove_empty_table("model_providers")); }, "a = 1\n"},
      {"parent with members kept", "[model_providers.a]\nname = \"A\"\n",
       [](TomlDocument& d) { EXPECT_FALSE(d.remove_empty_table("model_providers")); },
       "[model_providers.a]\nname = \"A\"\n"},
      {"byte order mark kept", "\xEF\xBB\xBFmodel = \"x\"\n", set_model,
       "\xEF\xBB\xBFmodel = \"gpt-q\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto document = TomlDocument::parse(c.before, "config.toml");
    ASSERT_TRUE(document.has_value()) << document.error().message();
    c.edit(*document);
    EXPECT_EQ(document->render(), c.after);
    EXPECT_NO_THROW(data_of(document->render())) << "the edited text is TOML";
  }
}

TEST(TomlDocument, ParentThatIsNotATableIsRefusedAndNothingChanges) {
  const std::vector<std::string> texts = {
      "model_providers = \"openai\"\n",
      "model_providers = [1, 2]\n",
      "[[model_providers]]\nname = \"a\"\n",
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    auto document = parsed(text);
    auto prepared = document.prepare_section_parent("model_providers");
    ASSERT_FALSE(prepared.has_value());
    EXPECT_EQ(prepared.error().kind(), ErrorKind::invalid_existing);
    EXPECT_NE(prepared.error().message().find("config.toml"), std::string::npos);
    EXPECT_EQ(document.render(), text);
  }
}

// Statements of a text, without their final line ends, for comparing layouts (the edits may
// leave some line end as the document's last bytes, and blank lines are left to the cases above).
std::vector<std::string> statement_texts(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  auto statements = split_toml_statements(text);
  EXPECT_TRUE(statements.has_value());
  std::vector<std::string> out;
  for (auto& statement : statements.value_or(std::vector<TomlStatement>{})) {
    if (statement.is_blank()) continue;
    std::string t = statement.text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    out.push_back(t);
  }
  return out;
}

// True when `kept` appears in `all` in the same order.
bool in_order(const std::vector<std::string>& kept, const std::vector<std::string>& all) {
  std::size_t at = 0;
  for (const auto& line : all) {
    if (at < kept.size() && kept[at] == line) ++at;
  }
  return at == kept.size();
}

// Statements that configuring the Codex app may rewrite: the two selection keys and the forms
// of the provider table.
bool about_selection(const TomlStatement& statement, const TomlKeyPath& section) {
  const TomlKeyPath key = section.empty() ? statement.key : section;
  if (statement.kind == TomlStatement::Kind::trivia || key.empty()) return false;
  if (section.empty() && (key[0] == "model" || key[0] == "model_provider")) return true;
  if (key[0] != "model_providers") return false;
  return key.size() == 1 || section.empty() || key[1] == "vantrel-app";
}

std::vector<std::string> untouched_statements(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<std::string> out;
  TomlKeyPath section;
  const auto statements = split_toml_statements(text);
  for (const auto& statement : statements.value()) {
    if (statement.is_header()) section = statement.key;
    // Blank lines next to an added or removed section are part of that edit.
    if (statement.is_blank()) continue;
    if (about_selection(statement, statement.is_header() ? TomlKeyPath{} : section)) continue;
    std::string t = statement.text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    out.push_back(t);
  }
  return out;
}

struct CorpusCase {
  const char* fixture;
  bool restores_exactly;  // configure then unconfigure gives the very same bytes
};

// The edits that configure and then unconfigure the Codex app, over every fixture: the data is
// exactly what the edits mean, everything else keeps its bytes and its order.
TEST(TomlDocument, SelectingAProviderAndUndoingItOverTheCorpus) {
  const std::vector<CorpusCase> cases = {
      {"basic.toml", true},          {"bom.toml", false},         {"crlf.toml", true},
      {"dotted.toml", false},        {"empty.toml", false},       {"explicit_parent.toml", false},
      {"inline.toml", false},        {"multiline.toml", false},   {"no_final_newline.toml", false},
      {"only_comments.toml", false}, {"ours.toml", false},        {"parent_with_dotted.toml", true},
      {"sections_only.toml", true},  {"single_line.toml", false},
  };
  const auto fixtures = toml_fixtures();
  ASSERT_EQ(fixtures.size(), cases.size()) << "every fixture has a case";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    const auto& text = fixtures[i].text;
    ASSERT_EQ(fixtures[i].name, c.fixture);
    SCOPED_TRACE(c.fixture);
    const toml::table original = data_of(text);
    auto document = parsed(text);

    document.set_text("model", "gpt-q");
    document.set_text("model_provider", "vantrel-app");
    ASSERT_TRUE(document.prepare_section_parent("model_providers").has_value());
    document.remove({"model_providers", "vantrel-app"});
    document.add_section("model_providers", "vantrel-app", kOurs);
    const std::string configured = document.render();

    toml::table expected = original;
    expected.insert_or_assign("model", "gpt-q");
    expected.insert_or_assign("model_provider", "vantrel-app");
    if (!expected.get_as<toml::table>("model_providers")) {
      expected.insert_or_assign("model_providers", toml::table{});
    }
    auto& providers = *expected.get_as<toml::table>("model_providers");
    providers.insert_or_assign("vantrel-app",
                               toml::table{{"name", "Vantrel"},
                                           {"base_url", "https://gateway.example/v1"},
                                           {"wire_api", "responses"},
                                           {"env_key", "VANTREL_API_KEY"}});
    toml::table got;
    ASSERT_NO_THROW(got = data_of(configured)) << configured;
    EXPECT_EQ(got, expected) << configured;
    EXPECT_TRUE(in_order(untouched_statements(text), statement_texts(configured))) << configured;

    // Undo: our table goes, the parent goes when empty, the earlier selection comes back.
    auto undo = parsed(configured);
    EXPECT_TRUE(undo.remove({"model_providers", "vantrel-app"}));
    undo.remove_empty_table("model_providers");
    const auto* old_provider = original.get_as<std::string>("model_provider");
    const bool was_ours = old_provider && old_provider->get() == "vantrel-app";
    for (const char* key : {"model_provider", "model"}) {
      const auto* old = original.get_as<std::string>(key);
      if (old && !was_ours) {
        undo.set_text(key, old->get());
      } else {
        undo.remove({key});
      }
    }
    const std::string restored = undo.render();
    toml::table back = original;
    if (auto* old = back.get_as<toml::table>("model_providers")) old->erase("vantrel-app");
    if (auto* old = back.get_as<toml::table>("model_providers"); old && old->empty()) {
      back.erase("model_providers");
    }
    if (was_ours) {
      back.erase("model");
      back.erase("model_provider");
    }
    ASSERT_NO_THROW(got = data_of(restored)) << restored;
    EXPECT_EQ(got, back) << restored;
    EXPECT_TRUE(in_order(untouched_statements(text), statement_texts(restored))) << restored;
    if (c.restores_exactly) {
      EXPECT_EQ(restored, text);
    }
  }
}

}  // namespace
}  // namespace qv
