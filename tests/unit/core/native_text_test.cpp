#include "core/native_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "core/progress.h"
#include "core/reports.h"
#include "core/setup_error.h"

namespace qv {
namespace {

// The page's catalogue texts for the native keys, exported from its modules at build time.
const Json& catalogue() {
  static const Json tables = [] {
    std::ifstream in(QV_NATIVE_CATALOGUE);
    return Json::parse(in);
  }();
  return tables;
}

constexpr std::array<std::string_view, 3> kLanguages{"pt-BR", "en", "es"};

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::ranges::sort(names);
  return names;
}

std::vector<std::string> param_names(const Json& params) {
  std::vector<std::string> names;
  for (const auto& [name, value] : params.items()) names.push_back(name);
  return sorted(std::move(names));
}

// Words a text's JSON form the way the page does, from the catalogue alone.
std::string word(const Json& value, std::string_view language) {
  if (value.is_string()) return value.get<std::string>();
  std::string text = catalogue().at(language).at(value.at("code").get<std::string>());
  for (const auto& [name, param] : value.at("params").items()) {
    const std::string placeholder = "{" + name + "}";
    const std::string filled = word(param, language);
    for (auto at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + filled.size())) {
      text.replace(at, placeholder.size(), filled);
    }
  }
  return text;
}

// Every key the native side sends is in all three tables with exactly its placeholders, and the
// pt-BR text is the native side's own Portuguese, word for word; no native key is left over.
TEST(NativeText, EveryKeyIsInEveryCatalogueWithTheNativeWordsAndPlaceholders) {
  ASSERT_FALSE(text_templates().empty());
  for (const auto& entry : text_templates()) {
    SCOPED_TRACE(std::string(entry.key));
    EXPECT_EQ(&text_template(entry.code), &entry);
    const auto expected = sorted(placeholders_of(entry.portuguese));
    for (const auto language : kLanguages) {
      const auto& table = catalogue().at(language);
      ASSERT_TRUE(table.contains(entry.key)) << language;
      const auto text = table.at(entry.key).get<std::string>();
      EXPECT_EQ(sorted(placeholders_of(text)), expected) << language << ": " << text;
    }
    EXPECT_EQ(catalogue().at("pt-BR").at(entry.key), entry.portuguese);
  }
  for (const auto language : kLanguages) {
    for (const auto& [key, text] : catalogue().at(language).items()) {
      EXPECT_TRUE(std::ranges::any_of(text_templates(),
                                      [&](const auto& entry) { return entry.key == key; }))
          << language << " has a native key the native side never sends: " << key;
    }
  }
}

// Every kind, with and without a detail, travels as a catalogue key whose values are exactly the
// placeholders of its texts, and its message is the pt-BR text with those values put in.
TEST(NativeText, EveryErrorKindTravelsAsACatalogueKeyWithItsValues) {
  std::vector<SetupError> errors{
      SetupError::io("C:\\Users\\ana\\.claude\\settings.json", "Access is denied."),
      SetupError::of(ErrorKind::invalid_key, NativeText(TextCode::key_empty)),
      SetupError::of(ErrorKind::install_failed, NativeText(TextCode::detail_install_log,
                                                           {{"lines", "a | b"}, {"log", "q.log"}})),
      SetupError::of(ErrorKind::failed,
                     SetupError::io("C:\\x", "The process cannot access the file.").text()),
  };
  for (int i = 0; i < kErrorKindCount; ++i) {
    const auto kind = static_cast<ErrorKind>(i);
    if (kind == ErrorKind::io) continue;
    errors.push_back(SetupError::of(kind));
    errors.push_back(SetupError::of(kind, "the system's own words"));
  }
  std::map<std::string, int> kinds_seen;
  for (const auto& error : errors) {
    const Json record = error.to_json();
    SCOPED_TRACE(record.dump());
    kinds_seen[record.at("kind").get<std::string>()] += 1;
    const auto code = record.at("code").get<std::string>();
    for (const auto language : kLanguages) {
      ASSERT_TRUE(catalogue().at(language).contains(code)) << language;
      const auto text = catalogue().at(language).at(code).get<std::string>();
      EXPECT_EQ(param_names(record.at("params")), sorted(placeholders_of(text))) << language;
    }
    EXPECT_EQ(record.at("message"), word(record, "pt-BR"));
    EXPECT_EQ(record.at("message"), error.message());
  }
  EXPECT_EQ(kinds_seen.size(), static_cast<std::size_t>(kErrorKindCount));
}

// A system's own text stays as it came, inside the sentence of every language.
TEST(NativeText, SystemTextsStayAsTheSystemGaveThemInEveryLanguage) {
  const Json record = SetupError::io("C:\\a.json", "Acesso negado.").to_json();
  EXPECT_EQ(word(record, "en"), "Couldn't access the file: C:\\a.json (Acesso negado.)");
  EXPECT_EQ(word(record, "es"), "No se pudo acceder al archivo: C:\\a.json (Acesso negado.)");
}

// Reports carry each warning's key beside the warning, in the same order; progress events carry
// their status text's key, or none with the empty text.
TEST(NativeText, WarningsAndProgressCarryTheirKeysInOrder) {
  ConfigureReport report;
  report.warn(NativeText(TextCode::warning_api_key_conflict));
  report.warn(NativeText(
      TextCode::warning_built_in_config,
      {{"error", SetupError::of(ErrorKind::invalid_remote_config, "HTTP 404").text().to_json()}}));
  const Json out = report.to_json();
  ASSERT_EQ(out.at("warning_details").size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(out.at("warnings").at(i), word(out.at("warning_details").at(i), "pt-BR"));
  }
  EXPECT_EQ(out.at("warning_details").at(0).at("code"), "native.warning.apiKeyConflict");
  EXPECT_EQ(word(out.at("warning_details").at(1), "en"),
            "Couldn't download the configuration from the website; the built-in configuration "
            "was used (The downloaded configuration is incomplete: HTTP 404)");
  std::vector<std::string> members;
  for (const auto& [name, value] : out.items()) members.push_back(name);
  EXPECT_EQ(members, (std::vector<std::string>{"changed", "files", "backups", "warnings",
                                               "warning_details", "restart_required"}));

  const auto installing = ProgressEvent::of(TargetId::claude_cli, ProgressStep::installing,
                                            NativeText(TextCode::progress_installing), 12);
  EXPECT_EQ(
      installing.to_json().dump(),
      R"({"target":"claude_cli","step":"installing","message":"Instalando","elapsed_secs":12,)"
      R"("code":"native.progress.installing","params":{}})");
  const ProgressEvent configuring{TargetId::claude_app, ProgressStep::configuring, {}, {}, {}};
  EXPECT_EQ(configuring.to_json().at("code"), nullptr);
  EXPECT_EQ(configuring.to_json().at("message"), "");
}

}  // namespace
}  // namespace qv
