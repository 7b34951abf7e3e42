/*
 * Cuts TOML text into consecutive statements that keep their exact source text, and writes keys
 * and strings back out as TOML. One forward-only cursor does the reading: the splitting loop notes
 * where a statement begins, lets the cursor consume it through its line end, and copies that span.
 * Since the next statement begins where the last one stopped, joining the texts in order gives the
 * input back. Nested values are walked by recursion, and a syntax error at whatever depth is
 * thrown, then turned into an error or an empty optional at the public functions.
 */
#include "system/formats/toml_statements.h"

#include "core/utf8.h"

namespace qv {
namespace {

// Thrown by the cursor's fail() and caught in both functions that create a cursor, so the
// recursive readers need no error returns.
struct CutFailure {
  std::string what;
};

bool is_bare_key_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// Walks a text that a TOML parser accepted; anything unexpected is reported, never guessed at.
class Cursor {
 public:
  // Keeps a view, not a copy, so the text must outlive the cursor.
  explicit Cursor(std::string_view text) : text_(text) {}

  std::size_t pos() const { return pos_; }
  bool at_end() const { return pos_ >= text_.size(); }
  // Answers '\0' past the end, which lets callers test a character without checking bounds first.
  // Where a loop runs until some character, at_end() must still be checked, or it would not stop.
  char peek(std::size_t ahead = 0) const {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  }
  bool starts_with(std::string_view s) const { return text_.substr(pos_).starts_with(s); }
  // The end of the text counts as a line end, so a last line without a newline is accepted. A lone
  // '\r' does not count.
  bool at_line_end() const {
    return at_end() || peek() == '\n' || (peek() == '\r' && peek(1) == '\n');
  }

  void skip_blanks() {
    while (peek() == ' ' || peek() == '\t') ++pos_;
  }
  void skip_line_end() {
    if (peek() == '\r') ++pos_;
    if (peek() == '\n') ++pos_;
  }
  void skip_comment() {
    if (peek() != '#') return;
    while (!at_line_end()) ++pos_;
  }
  // Blanks, comments and line ends, as allowed between the values of an array.
  void skip_space() {
    for (;;) {
      skip_blanks();
      if (peek() == '#') {
        // Stops before the line end, which the next round of the loop consumes.
        skip_comment();
      } else if (!at_end() && at_line_end()) {
        // The at_end() test above matters: at the end of the text at_line_end() is true but
        // nothing is left to skip, so the loop would never finish.
        skip_line_end();
      } else {
        return;
      }
    }
  }
  void expect(char c) {
    if (peek() != c) fail(std::string("'") + c + "' esperado");
    ++pos_;
  }
  // The rest of a statement's line: blanks, a comment, the line end.
  void finish_line() {
    skip_blanks();
    skip_comment();
    if (!at_line_end()) fail("fim de linha esperado");
    skip_line_end();
  }
  [[noreturn]] void fail(const std::string& what) const {
    std::size_t line = 1;
    for (std::size_t i = 0; i < pos_ && i < text_.size(); ++i) line += text_[i] == '\n';
    throw CutFailure{what + " na linha " + std::to_string(line)};
  }

  TomlKeyPath key() {
    TomlKeyPath path;
    for (;;) {
      skip_blanks();
      path.push_back(simple_key());
      skip_blanks();
      // Blanks around dots are dropped and quoted parts stay whole: a . "b.c" gives the two parts
      // a and b.c. Blanks after the last part are consumed too, so callers can expect '=' or ']'
      // at once.
      if (peek() != '.') return path;
      ++pos_;
    }
  }

  // Moves past one value of any kind.
  void value() {
    // Triple quotes are tested before single ones; otherwise """ would read as an empty string
    // followed by a stray quote.
    if (starts_with("\"\"\"")) return multiline_string('"', true);
    if (starts_with("'''")) return multiline_string('\'', false);
    if (peek() == '"') {
      basic_string();
      return;
    }
    if (peek() == '\'') {
      literal_string();
      return;
    }
    if (peek() == '[') return array();
    if (peek() == '{') {
      // A nested table is only walked over; its members stay inside the source text of the outer
      // member's value.
      inline_table(nullptr);
      return;
    }
    scalar();
  }

  void inline_table(std::vector<TomlInlineMember>* members) {
    expect('{');
    skip_blanks();
    if (peek() == '}') {
      ++pos_;
      return;
    }
    for (;;) {
      // A key is required after each comma, so a trailing comma fails here, unlike in an array.
      // Only blanks are skipped between members, so a line break there fails as well.
      TomlKeyPath member_key = key();
      expect('=');
      skip_blanks();
      const std::size_t begin = pos_;
      value();
      if (members)
        members->push_back({std::move(member_key), std::string(text_.substr(begin, pos_ - begin))});
      skip_blanks();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      expect('}');
      return;
    }
  }

 private:
  std::string simple_key() {
    if (peek() == '"') return basic_string();
    if (peek() == '\'') return literal_string();
    const std::size_t begin = pos_;
    while (is_bare_key_char(peek())) ++pos_;
    if (pos_ == begin) fail("chave esperada");
    return std::string(text_.substr(begin, pos_ - begin));
  }

  // Returns the decoded text, which key parts need; value() drops it but still gets the escapes
  // checked.
  std::string basic_string() {
    expect('"');
    std::string out;
    for (;;) {
      if (at_end() || peek() == '\n' || peek() == '\r') fail("texto sem fim");
      const char c = peek();
      if (c == '"') {
        ++pos_;
        return out;
      }
      if (c == '\\') {
        ++pos_;
        escape(out);
        continue;
      }
      out.push_back(c);
      ++pos_;
    }
  }

  void escape(std::string& out) {
    const char c = peek();
    ++pos_;
    switch (c) {
      case 'b':
        out.push_back('\b');
        return;
      case 't':
        out.push_back('\t');
        return;
      case 'n':
        out.push_back('\n');
        return;
      case 'f':
        out.push_back('\f');
        return;
      case 'r':
        out.push_back('\r');
        return;
      case '"':
        out.push_back('"');
        return;
      case '\\':
        out.push_back('\\');
        return;
      case 'u':
        return unicode_escape(out, 4);
      case 'U':
        return unicode_escape(out, 8);
      default:
        fail("escape inválido");
    }
  }

  void unicode_escape(std::string& out, int digits) {
    char32_t cp = 0;
    for (int i = 0; i < digits; ++i) {
      const char c = peek();
      int d = -1;
      if (c >= '0' && c <= '9') d = c - '0';
      if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      if (d < 0) fail("escape unicode inválido");
      cp = cp * 16 + static_cast<char32_t>(d);
      ++pos_;
    }
    // Eight hex digits fill the 32 bits of cp exactly, so it cannot overflow, but surrogates and
    // numbers above 10FFFF are not characters and are refused.
    if (!utf8::is_scalar_value(cp)) fail("escape unicode inválido");
    utf8::append(out, cp);
  }

  std::string literal_string() {
    expect('\'');
    const std::size_t begin = pos_;
    while (peek() != '\'') {
      if (at_end() || peek() == '\n' || peek() == '\r') fail("texto sem fim");
      ++pos_;
    }
    ++pos_;
    return std::string(text_.substr(begin, pos_ - 1 - begin));
  }

  void multiline_string(char quote, bool escapes) {
    const std::string delimiter(3, quote);
    pos_ += 3;
    for (;;) {
      if (at_end()) fail("texto de várias linhas sem fim");
      if (escapes && peek() == '\\') {
        // Jumps over the backslash and the character after it, so an escaped quote cannot begin
        // the closing delimiter. Escapes are not decoded here.
        pos_ += 2;
        continue;
      }
      if (starts_with(delimiter)) {
        pos_ += 3;
        // Up to two more quotes belong to the text, closing it just before the delimiter.
        for (int extra = 0; extra < 2 && peek() == quote; ++extra) ++pos_;
        return;
      }
      ++pos_;
    }
  }

  void array() {
    expect('[');
    for (;;) {
      skip_space();
      // Tested at the start of each round, which accepts both [] and a trailing comma as in [1,
      // 2,].
      if (peek() == ']') {
        ++pos_;
        return;
      }
      value();
      skip_space();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      expect(']');
      return;
    }
  }

  // Numbers, booleans and dates: up to the next delimiter, without trailing blanks (a date may
  // hold a blank between its day and its time).
  void scalar() {
    // Only the extent is found; the text is not checked to be a number, boolean or date.
    const std::size_t begin = pos_;
    while (!at_end()) {
      const char c = peek();
      if (c == ',' || c == ']' || c == '}' || c == '#' || c == '\r' || c == '\n') break;
      ++pos_;
    }
    while (pos_ > begin && (text_[pos_ - 1] == ' ' || text_[pos_ - 1] == '\t')) --pos_;
    if (pos_ == begin) fail("valor esperado");
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

bool TomlStatement::is_blank() const {
  return kind == Kind::trivia && text.find_first_not_of(" \t\r\n") == std::string::npos;
}

std::expected<std::vector<TomlStatement>, std::string> split_toml_statements(
    std::string_view text) {
  std::vector<TomlStatement> out;
  Cursor cursor(text);
  try {
    while (!cursor.at_end()) {
      // Taken before the indentation is skipped, so leading blanks belong to the statement.
      const std::size_t begin = cursor.pos();
      TomlStatement statement;
      cursor.skip_blanks();
      if (cursor.peek() == '#' || cursor.at_line_end()) {
        // The kind is not set here, so this branch relies on the statement's default. Each blank
        // or comment line becomes a statement of its own.
        cursor.finish_line();
      } else if (cursor.peek() == '[') {
        const bool array = cursor.peek(1) == '[';
        statement.kind =
            array ? TomlStatement::Kind::array_header : TomlStatement::Kind::table_header;
        cursor.expect('[');
        if (array) cursor.expect('[');
        statement.key = cursor.key();
        cursor.expect(']');
        if (array) cursor.expect(']');
        cursor.finish_line();
      } else {
        statement.kind = TomlStatement::Kind::entry;
        statement.key = cursor.key();
        cursor.expect('=');
        cursor.skip_blanks();
        // Offsets count from the start of the statement's own text, not the whole input. In "  a =
        // 1 # x" the value spans 6 to 7, leaving out the blank and the comment after it.
        statement.value_begin = cursor.pos() - begin;
        cursor.value();
        statement.value_end = cursor.pos() - begin;
        cursor.finish_line();
      }
      statement.text = std::string(text.substr(begin, cursor.pos() - begin));
      out.push_back(std::move(statement));
    }
  } catch (const CutFailure& failure) {
    return std::unexpected(failure.what);
  }
  return out;
}

std::optional<std::vector<TomlInlineMember>> toml_inline_members(std::string_view value) {
  // An empty table yields an empty list, while nullopt means the value is not an inline table or
  // could not be read.
  if (!value.starts_with('{')) return std::nullopt;
  std::vector<TomlInlineMember> members;
  Cursor cursor(value);
  try {
    cursor.inline_table(&members);
  } catch (const CutFailure&) {
    return std::nullopt;
  }
  return members;
}

std::string toml_basic_string(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    // The cast is needed because char may be signed, which would make bytes from 0x80 up compare
    // as negative.
    if (static_cast<unsigned char>(text[i]) >= 0x80) {
      const auto character = utf8::decode_at(text, i);
      utf8::append(out, character.code_point);
      i += character.size;
      continue;
    }
    const auto c = static_cast<unsigned char>(text[i++]);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out += "\"";
  return out;
}

std::string toml_key_text(const TomlKeyPath& key) {
  std::string out;
  for (const auto& part : key) {
    if (!out.empty()) out += ".";
    // An empty part, or one holding a dot or other special character, must be quoted to read back
    // as one part: a and b.c give a."b.c".
    const bool bare = !part.empty() && part.find_first_not_of(
                                           "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                           "0123456789_-") == std::string::npos;
    out += bare ? part : toml_basic_string(part);
  }
  return out;
}

}  // namespace qv
