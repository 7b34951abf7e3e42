#pragma once
// A TOML file edited in place: what an edit does not touch keeps its exact bytes (comments, blank
// lines, key order, quoting, blanks, inline tables, dotted keys, arrays of tables, line endings).
// A full TOML parser decides whether a text is valid and reads values; this model only moves,
// replaces, inserts and removes whole statements.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <toml++/toml.h>

#include "core/setup_error.h"
#include "system/formats/toml_statements.h"

namespace qv {

class TomlDocument {
 public:
  // `text` as a document; a text that is not valid TOML is refused with kind `invalid_existing`,
  // naming `file`. An empty text is an empty document.
  static Result<TomlDocument> parse(std::string_view text, std::string_view file);

  // The document's text: byte for byte what was parsed, apart from the edits.
  std::string render() const;
  // The document's data as the TOML parser reads it.
  Result<toml::table> values() const;

  // Sets the top-level `key` to a text value: an existing entry keeps its place, its key spelling
  // and its comment; a missing key is added after the last top-level key.
  void set_text(std::string_view key, std::string_view value);

  // Removes the key or table at `path` wherever it is written: its entry or dotted entries, its
  // section and the sections below it, or its member of a top-level inline table. True when
  // something was removed.
  bool remove(const TomlKeyPath& path);

  // Makes the top-level table `name` ready to receive sections: `invalid_existing` when it exists
  // but is not a table; an inline table or dotted keys holding it become sections of their own; a
  // header of its own that holds no entries is dropped, since its sub-tables need none.
  Status prepare_section_parent(std::string_view name);

  // Adds the section [parent.child] with text entries, in this order, after the other sections
  // of `parent` (at the end of the document when it has none). `child` must not exist yet.
  void add_section(std::string_view parent, std::string_view child,
                   const std::vector<std::pair<std::string, std::string>>& entries);

  // Removes the top-level table `name` when it exists and holds nothing; true when removed.
  bool remove_empty_table(std::string_view name);

 private:
  TomlDocument() = default;

  std::size_t first_header() const;
  // The key of the section statement `index` belongs to (empty for the top level).
  TomlKeyPath section_of(std::size_t index) const;
  // The last statement of the section whose header is at `header` that is not a blank or comment.
  std::size_t section_content_end(std::size_t header) const;
  // The last statement that belongs with the section whose header is at `header`: its entries
  // and the comments after them, but not the comments that lead straight into the next header.
  std::size_t section_tail(std::size_t header) const;
  // Where sections below `parent` end: just after the last one, or the document's end.
  std::size_t after_sections_of(const TomlKeyPath& parent) const;
  void insert(std::size_t at, std::vector<TomlStatement> statements);
  void remove_section(std::size_t header, bool keep_entries);
  // Rewrites the top-level inline table or dotted keys holding `name` as sections.
  void to_sections(std::string_view name);
  TomlStatement entry(const TomlKeyPath& key, std::string_view value_text,
                      std::string_view tail = {}) const;
  TomlStatement header(const TomlKeyPath& key) const;
  TomlStatement blank() const;

  std::string file_;
  std::string bom_;
  std::string newline_ = "\n";
  std::vector<TomlStatement> statements_;
};

}  // namespace qv
