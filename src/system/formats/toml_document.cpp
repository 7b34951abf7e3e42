/*
 * Edits a TOML document as a list of statements that each carry their own source text, so
 * statements left alone render back exactly as they were read. Structure is answered by scanning
 * the list, where a section runs from its header to the next one; questions about values parse the
 * rendered text again. Inserting or erasing shifts the indexes, so the editing methods look
 * positions up again, restart their scan or stop after a change. Tables written inline or with
 * dotted keys are turned into sections by to_sections() before members are added or removed.
 */
#include "system/formats/toml_document.h"

#include <algorithm>
#include <sstream>

namespace qv {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Compares whole key parts, so a.bc does not start with a.b, while a key does start with itself.
// The size test must come first because std::equal reads prefix.size() parts of `key`.
bool starts_with(const TomlKeyPath& key, const TomlKeyPath& prefix) {
  return key.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), key.begin());
}

TomlKeyPath concat(TomlKeyPath a, const TomlKeyPath& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TomlKeyPath tail_of(const TomlKeyPath& key, std::size_t from) {
  return TomlKeyPath(key.begin() + static_cast<std::ptrdiff_t>(from), key.end());
}

// Turns the parser's exception into an error result with file, line and column, so callers handle
// bad TOML like other failures.
Result<toml::table> parse_values(std::string_view text, std::string_view file) {
  try {
    return toml::parse(text, file);
  } catch (const toml::parse_error& error) {
    const auto& where = error.source().begin;
    return fail(ErrorKind::invalid_existing,
                std::string(file) + ": " + std::string(error.description()) + " (linha " +
                    std::to_string(where.line) + ", coluna " + std::to_string(where.column) + ")");
  }
}

// Text after an entry's value up to its line end: blanks and a comment.
std::string_view entry_tail(const TomlStatement& statement) {
  // The line end is cut off because entry() adds the document's own.
  std::string_view rest = std::string_view(statement.text).substr(statement.value_end);
  while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.remove_suffix(1);
  return rest;
}

}  // namespace

Result<TomlDocument> TomlDocument::parse(std::string_view text, std::string_view file) {
  // The full parser runs first, so the statement splitter only sees text that is valid TOML.
  auto values = parse_values(text, file);
  if (!values) return std::unexpected(values.error());
  TomlDocument document;
  document.file_ = file;
  if (text.starts_with(kByteOrderMark)) {
    // Kept aside so that the first statement begins at real content; render() puts it back in
    // front.
    document.bom_ = kByteOrderMark;
    text.remove_prefix(kByteOrderMark.size());
  }
  auto statements = split_toml_statements(text);
  if (!statements) {
    return fail(ErrorKind::invalid_existing, std::string(file) + ": " + statements.error());
  }
  document.statements_ = std::move(*statements);
  // The first line break decides the style for added lines. Existing statements keep their own,
  // even in a file that mixes both.
  const auto first_break = text.find('\n');
  if (first_break != std::string_view::npos && first_break > 0 && text[first_break - 1] == '\r') {
    document.newline_ = "\r\n";
  }
  return document;
}

std::string TomlDocument::render() const {
  std::string out = bom_;
  for (const auto& statement : statements_) out += statement.text;
  return out;
}

// Parses the current rendering, so edits made since parse() are included.
Result<toml::table> TomlDocument::values() const {
  return parse_values(render(), file_);
}

// Without a header the size is returned, which makes the whole document the top-level part.
std::size_t TomlDocument::first_header() const {
  for (std::size_t i = 0; i < statements_.size(); ++i) {
    if (statements_[i].is_header()) return i;
  }
  return statements_.size();
}

TomlKeyPath TomlDocument::section_of(std::size_t index) const {
  // Starts at `index` itself, so a header belongs to its own section. An empty result means the
  // top level.
  for (std::size_t i = index + 1; i-- > 0;) {
    if (statements_[i].is_header()) return statements_[i].key;
  }
  return {};
}

// Returns the header itself when the section has no entries, which prepare_section_parent() uses
// as its test for emptiness.
std::size_t TomlDocument::section_content_end(std::size_t header) const {
  std::size_t last = header;
  for (std::size_t i = header + 1; i < statements_.size() && !statements_[i].is_header(); ++i) {
    if (statements_[i].kind == TomlStatement::Kind::entry) last = i;
  }
  return last;
}

std::size_t TomlDocument::section_tail(std::size_t header) const {
  std::size_t end = header + 1;
  while (end < statements_.size() && !statements_[end].is_header()) ++end;
  // Comments directly above the next header belong to that header. With header, entry, blank,
  // comment, header, `end` moves from 4 to 3 and the tail is the entry at 1. At the end of the
  // document no header follows, so closing comments count as part of this section.
  if (end < statements_.size()) {
    while (end > header + 1 && statements_[end - 1].kind == TomlStatement::Kind::trivia &&
           !statements_[end - 1].is_blank()) {
      --end;
    }
  }
  std::size_t last = header;
  for (std::size_t i = header + 1; i < end; ++i) {
    if (!statements_[i].is_blank()) last = i;
  }
  return last;
}

// Sub-tables count too: for parent a, a later [a.b] moves the position past itself. With no match
// it is the end of the document.
std::size_t TomlDocument::after_sections_of(const TomlKeyPath& parent) const {
  std::optional<std::size_t> end;
  for (std::size_t i = 0; i < statements_.size(); ++i) {
    if (statements_[i].is_header() && starts_with(statements_[i].key, parent)) {
      end = section_tail(i) + 1;
    }
  }
  return end.value_or(statements_.size());
}

// value_begin and value_end mark the value inside `text`, and set_text() relies on them to swap it
// in place. For the text `a = 1` they are 4 and 5.
TomlStatement TomlDocument::entry(const TomlKeyPath& key, std::string_view value_text,
                                  std::string_view tail) const {
  TomlStatement statement;
  statement.kind = TomlStatement::Kind::entry;
  statement.key = key;
  statement.text = toml_key_text(key) + " = ";
  statement.value_begin = statement.text.size();
  statement.text += value_text;
  statement.value_end = statement.text.size();
  statement.text += tail;
  statement.text += newline_;
  return statement;
}

TomlStatement TomlDocument::header(const TomlKeyPath& key) const {
  TomlStatement statement;
  statement.kind = TomlStatement::Kind::table_header;
  statement.key = key;
  statement.text = "[" + toml_key_text(key) + "]" + newline_;
  return statement;
}

TomlStatement TomlDocument::blank() const {
  TomlStatement statement;
  statement.text = newline_;
  return statement;
}

void TomlDocument::insert(std::size_t at, std::vector<TomlStatement> statements) {
  // The statement before may be the document's last line, without a line end of its own.
  if (at > 0 && !statements_[at - 1].ends_line()) statements_[at - 1].text += newline_;
  statements_.insert(statements_.begin() + static_cast<std::ptrdiff_t>(at),
                     std::make_move_iterator(statements.begin()),
                     std::make_move_iterator(statements.end()));
}

// With `keep_entries` just the header line goes, and entries below it would fall to the section
// before. Otherwise, for blank, header, entry, blank, header with the first header removed, the
// blank before and the blank after both go, and the document then opens with the second header.
void TomlDocument::remove_section(std::size_t header, bool keep_entries) {
  const std::size_t last = keep_entries ? header : section_content_end(header);
  // Comments and blank lines after the last entry describe what follows: they stay. The blank
  // line that set the section apart goes with it when nothing but blank space or the end follows.
  std::size_t first = header;
  const bool space_follows = last + 1 >= statements_.size() || statements_[last + 1].is_blank();
  if (!keep_entries && header > 0 && statements_[header - 1].is_blank() && space_follows) {
    first = header - 1;
  }
  // A section that opened the document leaves no blank line at its top.
  std::size_t last_removed = last;
  if (!keep_entries && first == 0 && last + 1 < statements_.size() &&
      statements_[last + 1].is_blank()) {
    last_removed = last + 1;
  }
  statements_.erase(statements_.begin() + static_cast<std::ptrdiff_t>(first),
                    statements_.begin() + static_cast<std::ptrdiff_t>(last_removed + 1));
}

void TomlDocument::set_text(std::string_view key, std::string_view value) {
  const TomlKeyPath path{std::string(key)};
  const std::string quoted = toml_basic_string(value);
  const std::size_t top_end = first_header();
  for (std::size_t i = 0; i < top_end; ++i) {
    auto& statement = statements_[i];
    if (statement.kind == TomlStatement::Kind::entry && statement.key == path) {
      // Replacing just the value range keeps the key's spelling and a comment at the line's end.
      statement.text.replace(statement.value_begin, statement.value_end - statement.value_begin,
                             quoted);
      // Must follow the new length, or the next edit of this entry would cut at the wrong place.
      statement.value_end = statement.value_begin + quoted.size();
      return;
    }
  }
  // Written as a table or as dotted keys: those go, the text takes their place as a key.
  remove(path);

  // Looked up again because remove() may have erased or rewritten statements.
  const std::size_t headers_at = first_header();
  std::optional<std::size_t> last_key;
  for (std::size_t i = 0; i < headers_at; ++i) {
    if (statements_[i].kind == TomlStatement::Kind::entry) last_key = i;
  }
  // Right after the last top-level key, the new one stays ahead of the first header; placed behind
  // it, it would belong to that section.
  if (last_key) {
    insert(*last_key + 1, {entry(path, quoted)});
    return;
  }
  if (headers_at == statements_.size()) {
    insert(statements_.size(), {entry(path, quoted)});
    return;
  }
  // No top-level key yet: the key goes before the first section and the comments that lead into
  // it, set apart from them by a blank line.
  std::size_t at = headers_at;
  while (at > 0 && statements_[at - 1].kind == TomlStatement::Kind::trivia &&
         !statements_[at - 1].is_blank()) {
    --at;
  }
  while (at > 0 && statements_[at - 1].is_blank()) --at;
  std::vector<TomlStatement> added{entry(path, quoted)};
  // `at` is below the size here, since a header exists and the position only moved back from it.
  if (!statements_[at].is_blank()) added.push_back(blank());
  insert(at, std::move(added));
}

// Works in three passes: inline tables on the way to `path` become sections, then sections at or
// below `path` go, then single entries. An empty path is refused because every key starts with it.
bool TomlDocument::remove(const TomlKeyPath& path) {
  if (path.empty()) return false;
  bool removed = false;
  // A member of a top-level inline table (or of dotted keys holding one) can only go once that
  // table is written as sections.
  const std::size_t top_end = first_header();
  for (std::size_t i = 0; i < top_end; ++i) {
    const auto& statement = statements_[i];
    if (statement.kind == TomlStatement::Kind::entry && statement.key.size() < path.size() &&
        starts_with(path, statement.key) && toml_inline_members(statement.value())) {
      // This rewrites statements_, so `statement` and `i` are no longer usable and the loop has to
      // end.
      to_sections(path.front());
      break;
    }
  }
  // Each removal shifts the indexes, so the search starts over until a full pass finds nothing.
  for (bool found = true; found;) {
    found = false;
    for (std::size_t i = 0; i < statements_.size(); ++i) {
      if (statements_[i].is_header() && starts_with(statements_[i].key, path)) {
        remove_section(i, false);
        removed = found = true;
        break;
      }
    }
  }
  // Entry keys are relative to their header, so the section is tracked to build the full key: `b.c
  // = 1` under [a] matches the path a.b.
  TomlKeyPath section;
  std::vector<TomlStatement> kept;
  kept.reserve(statements_.size());
  for (auto& statement : statements_) {
    if (statement.is_header()) section = statement.key;
    if (statement.kind == TomlStatement::Kind::entry &&
        starts_with(concat(section, statement.key), path)) {
      removed = true;
      continue;
    }
    kept.push_back(std::move(statement));
  }
  statements_ = std::move(kept);
  return removed;
}

// Rewrites the top-level entries of one table as sections: `t = { a = 1, b = { c = 2 } }` becomes
// [t] with a = 1 and [t.b] with c = 2. Just one level of sub-tables gets headers; anything deeper
// stays an inline value or a dotted key. Nothing changes when `name` has no top-level entries or
// holds something other than a table.
void TomlDocument::to_sections(std::string_view name) {
  const TomlKeyPath base{std::string(name)};
  struct Item {
    TomlKeyPath key;
    std::string value;
    std::string tail;
  };
  std::vector<Item> direct;                                       // entries of the table itself
  std::vector<std::pair<std::string, std::vector<Item>>> tables;  // its sub-tables, in order
  // Groups by child so that `t.b.c` and `t.b.d` share one header, as TOML forbids defining [t.b]
  // twice. The returned reference holds until another child is added, since the vector may then
  // reallocate.
  auto table = [&](const std::string& child) -> std::vector<Item>& {
    for (auto& [key, items] : tables) {
      if (key == child) return items;
    }
    return tables.emplace_back(child, std::vector<Item>{}).second;
  };
  auto add = [&](const TomlKeyPath& relative, std::string value, std::string tail) {
    if (relative.size() >= 2) {
      table(relative.front()).push_back({tail_of(relative, 1), std::move(value), std::move(tail)});
    } else if (auto members = toml_inline_members(value)) {
      auto& items = table(relative.front());
      for (auto& member : *members) items.push_back({member.key, std::move(member.value), {}});
    } else {
      direct.push_back({relative, std::move(value), std::move(tail)});
    }
  };

  const std::size_t top_end = first_header();
  std::vector<std::size_t> taken;
  for (std::size_t i = 0; i < top_end; ++i) {
    const auto& statement = statements_[i];
    if (statement.kind != TomlStatement::Kind::entry || !starts_with(statement.key, base)) continue;
    if (statement.key.size() == 1) {
      auto members = toml_inline_members(statement.value());
      // Returning here is harmless to the document because erasing starts after the whole scan.
      if (!members) return;  // not a table: nothing to rewrite
      for (auto& member : *members) add(member.key, std::move(member.value), {});
    } else {
      add(tail_of(statement.key, 1), std::string(statement.value()),
          std::string(entry_tail(statement)));
    }
    taken.push_back(i);
  }
  if (taken.empty()) return;
  // Erases from the back so that the smaller indexes still to come stay valid.
  for (std::size_t k = taken.size(); k-- > 0;) {
    statements_.erase(statements_.begin() + static_cast<std::ptrdiff_t>(taken[k]));
  }

  std::vector<TomlStatement> sections;
  auto open_section = [&](const TomlKeyPath& key) {
    sections.push_back(blank());
    sections.push_back(header(key));
  };
  if (!direct.empty()) {
    open_section(base);
    for (const auto& item : direct) sections.push_back(entry(item.key, item.value, item.tail));
  }
  for (const auto& [child, items] : tables) {
    open_section(concat(base, {child}));
    for (const auto& item : items) sections.push_back(entry(item.key, item.value, item.tail));
  }
  // Has to come after the erasures above, which shifted the positions.
  const std::size_t at = after_sections_of(base);
  if (at == 0 || statements_[at - 1].is_blank()) sections.erase(sections.begin());
  insert(at, std::move(sections));
}

// Makes `name` ready to take child sections. A missing name is accepted, while a value of another
// type is an error that leaves the document unchanged.
Status TomlDocument::prepare_section_parent(std::string_view name) {
  auto data = values();
  if (!data) return std::unexpected(data.error());
  const toml::node* node = data->get(name);
  if (node && !node->is_table()) {
    return fail(ErrorKind::invalid_existing,
                file_ + ": " + std::string(name) + " não é uma tabela");
  }
  to_sections(name);
  const TomlKeyPath base{std::string(name)};
  for (std::size_t i = 0; i < statements_.size(); ++i) {
    // A [name] header without entries can go, because a [name.child] header defines its parent
    // implicitly. Passing true removes that line alone and leaves the comments and blanks around
    // it.
    if (statements_[i].kind == TomlStatement::Kind::table_header && statements_[i].key == base &&
        section_content_end(i) == i) {
      remove_section(i, true);
      break;
    }
  }
  return {};
}

// The values are plain text and get quoted here. There is no check for an existing [parent.child];
// a second one would make the document invalid TOML, so the caller must make sure there is none.
void TomlDocument::add_section(std::string_view parent, std::string_view child,
                               const std::vector<std::pair<std::string, std::string>>& entries) {
  to_sections(parent);
  const TomlKeyPath base{std::string(parent)};
  const std::size_t at = after_sections_of(base);
  std::vector<TomlStatement> added;
  if (at > 0 && !statements_[at - 1].is_blank()) added.push_back(blank());
  added.push_back(header(concat(base, {std::string(child)})));
  for (const auto& [key, value] : entries) {
    added.push_back(entry({key}, toml_basic_string(value)));
  }
  insert(at, std::move(added));
}

// Returns false if the document does not parse or the table is missing or has members. A
// [name.child] section counts as a member, so such a parent stays.
bool TomlDocument::remove_empty_table(std::string_view name) {
  auto data = values();
  if (!data) return false;
  const toml::table* table = data->get_as<toml::table>(name);
  if (!table || !table->empty()) return false;
  const TomlKeyPath base{std::string(name)};
  bool removed = false;
  for (std::size_t i = 0; i < statements_.size(); ++i) {
    const auto& statement = statements_[i];
    if (statement.key != base) continue;
    if (statement.kind == TomlStatement::Kind::table_header) {
      remove_section(i, false);
    } else if (statement.kind == TomlStatement::Kind::entry && section_of(i).empty()) {
      statements_.erase(statements_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      continue;
    }
    removed = true;
    break;
  }
  return removed;
}

}  // namespace qv
