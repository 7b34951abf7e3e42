#pragma once
// A TOML text cut into statements, each keeping its exact bytes: a blank or comment line, a table
// header, or a key/value entry (which may span lines). Rendering the statements back to back gives
// the text again, so an editor can change a few statements and leave every other byte alone.
// Only texts that a full TOML parser accepted are meant to be cut.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

using TomlKeyPath = std::vector<std::string>;

struct TomlStatement {
  enum class Kind { trivia, table_header, array_header, entry };
  Kind kind = Kind::trivia;
  std::string text;             // exact bytes, line ending(s) included
  TomlKeyPath key;              // decoded key of a header or an entry
  std::size_t value_begin = 0;  // entry: where its value starts and ends in `text`
  std::size_t value_end = 0;

  bool is_header() const { return kind == Kind::table_header || kind == Kind::array_header; }
  bool is_blank() const;
  std::string_view value() const {
    return std::string_view(text).substr(value_begin, value_end - value_begin);
  }
  bool ends_line() const { return !text.empty() && text.back() == '\n'; }
};

// The statements of `text` (without a byte order mark), or why they could not be found.
std::expected<std::vector<TomlStatement>, std::string> split_toml_statements(std::string_view text);

struct TomlInlineMember {
  TomlKeyPath key;
  std::string value;  // exact text of the member's value
};

// The members of an inline table value ("{ a = 1, b.c = 'x' }"), nullopt for any other value.
std::optional<std::vector<TomlInlineMember>> toml_inline_members(std::string_view value);

// A TOML basic string holding `text` ("..." with escapes); bytes that are not UTF-8 become U+FFFD.
std::string toml_basic_string(std::string_view text);
// A dotted key, each part bare when it can be and a basic string otherwise.
std::string toml_key_text(const TomlKeyPath& key);

}  // namespace qv
