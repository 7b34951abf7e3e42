// Any bytes through the TOML document editor. Whatever the TOML parser accepts, the editor must
// understand and render byte for byte; the edits that select a provider and undo it must give
// valid TOML holding exactly the expected data. A failed check aborts, which libFuzzer reports
// with the input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <toml++/toml.h>

#include "system/formats/toml_document.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

std::optional<toml::table> parse(std::string_view text) {
  try {
    return toml::parse(text);
  } catch (const toml::parse_error&) {
    return std::nullopt;
  }
}

const std::vector<std::pair<std::string, std::string>> kOurs = {
    {"name", "Vantrel"},
    {"base_url", "https://gateway.example/v1"},
    {"wire_api", "responses"},
    {"env_key", "VANTREL_API_KEY"},
};

void check_data(const qv::TomlDocument& document, const toml::table& expected, bool comparable) {
  auto data = parse(document.render());
  check(data.has_value());
  // NaN never equals itself, so documents holding one are only checked for validity.
  if (comparable) check(*data == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(bytes), size);
  const auto original = parse(text);
  auto document = qv::TomlDocument::parse(text, "config.toml");
  check(document.has_value() == original.has_value());
  if (!document) return 0;
  check(document->render() == text);
  const bool comparable = text.find("nan") == std::string::npos;

  // Select our provider.
  document->set_text("model", "gpt-q");
  document->set_text("model_provider", "vantrel-app");
  toml::table expected = *original;
  expected.insert_or_assign("model", "gpt-q");
  expected.insert_or_assign("model_provider", "vantrel-app");
  check_data(*document, expected, comparable);

  const auto* providers = expected.get("model_providers");
  if (providers && !providers->is_table()) {
    const std::string before = document->render();
    check(!document->prepare_section_parent("model_providers").has_value());
    check(document->render() == before);
    return 0;
  }
  check(document->prepare_section_parent("model_providers").has_value());
  document->remove({"model_providers", "vantrel-app"});
  document->add_section("model_providers", "vantrel-app", kOurs);
  if (!expected.get_as<toml::table>("model_providers")) {
    expected.insert_or_assign("model_providers", toml::table{});
  }
  expected.get_as<toml::table>("model_providers")
      ->insert_or_assign("vantrel-app", toml::table{{"name", "Vantrel"},
                                                    {"base_url", "https://gateway.example/v1"},
                                                    {"wire_api", "responses"},
                                                    {"env_key", "VANTREL_API_KEY"}});
  check_data(*document, expected, comparable);

  // And undo it.
  auto undo = qv::TomlDocument::parse(document->render(), "config.toml");
  check(undo.has_value());
  check(undo->remove({"model_providers", "vantrel-app"}));
  auto* mine = expected.get_as<toml::table>("model_providers");
  mine->erase("vantrel-app");
  const bool emptied = mine->empty();
  check(undo->remove_empty_table("model_providers") == emptied || emptied);
  // An emptied table goes, whether as its own header or as the sub-tables that implied it.
  if (emptied) expected.erase("model_providers");
  undo->remove({"model_provider"});
  undo->remove({"model"});
  expected.erase("model_provider");
  expected.erase("model");
  check_data(*undo, expected, comparable);
  return 0;
}
