/*
 * Pins the rules for key text: what check_key trims, what it refuses and with which message, and
 * how mask_key shortens a key for display. Trimming comes first, so a line break at either end
 * disappears while the same character inside the key is an error. check_stored_key is run on the
 * same control character inputs and must refuse them as well. Keys are compared through
 * same_secret, while masked texts are compared directly.
 */
#include "keys/key_text.h"

#include <gtest/gtest.h>

#include "core/utf8.h"
#include "support/same_secret.h"

namespace qv {
namespace {

using testing::same_secret;

TEST(CheckKey, TrimsEveryUnicodeWhiteSpaceCharacterAtBothEnds) {
  struct Case {
    const char* name;
    std::string input;
    std::string key;
  };
  // NEL (U+0085), tabs and line breaks are control characters but also white space, so at the ends
  // they are trimmed and not refused. The zero width space and the byte order mark are not white
  // space and stay part of the key. The sk- prefix is not required.
  const std::vector<Case> cases = {
      {"plain", "sk-abc123", "sk-abc123"},
      {"ascii spaces", "   sk-abc123  ", "sk-abc123"},
      {"tabs and line breaks", "\t\r\n sk-abc123\r\n", "sk-abc123"},
      {"vertical tab, form feed, NEL", "\v\f\u0085sk-abc123\u0085\f\v", "sk-abc123"},
      {"no-break spaces", "\u00A0sk-abc123\u00A0\u202F", "sk-abc123"},
      {"em space and friends", "\u2000\u2003\u200Ask-abc123\u2009", "sk-abc123"},
      {"ideographic and ogham", "\u3000\u1680sk-abc123\u3000", "sk-abc123"},
      {"line and paragraph separators", "\u2028sk-abc123\u2029\u205F", "sk-abc123"},
      {"inner white space is kept", " sk-abc 123 ", "sk-abc 123"},
      {"multi-byte last character", "sk-chaveção\u00A0 ", "sk-chaveção"},
      {"zero width space is not white space", "\u200Bsk-abc123\u200B", "\u200Bsk-abc123\u200B"},
      {"byte order mark is not white space", "\uFEFFsk-abc123", "\uFEFFsk-abc123"},
      {"prefix is not checked", "  not-a-quorvane-key ", "not-a-quorvane-key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto key = check_key(c.input);
    ASSERT_TRUE(key.has_value()) << key.error().message();
    EXPECT_TRUE(same_secret(*key, c.key));
  }
}

TEST(CheckKey, RefusesEmptyTextsAndPlaceholders) {
  const std::string empty = "A chave está vazia";
  const std::string example = "Essa chave é um exemplo. Cole a chave real que começa com sk-";
  struct Case {
    const char* name;
    std::string input;
    std::string message;
  };
  // White space alone trims down to nothing and counts as empty. A single angle bracket anywhere
  // is enough for the placeholder message, so "sk-abc123>" is refused although it has no opening
  // bracket.
  const std::vector<Case> cases = {
      {"nothing", "", empty},
      {"ascii white space", " \t\r\n ", empty},
      {"unicode white space", "\u00A0\u2003\u3000\u2028\u0085", empty},
      {"angle brackets", "<sk-your-key>", example},
      {"placeholder in the middle", "sk-<SUA_CHAVE>", example},
      {"only a closing bracket", "sk-abc123>", example},
      {"surrounded by white space", "\u00A0 <chave> \n", example},
      {"a lone bracket", "<", example},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto key = check_key(c.input);
    ASSERT_FALSE(key.has_value());
    EXPECT_EQ(key.error().kind(), ErrorKind::invalid_key);
    EXPECT_EQ(key.error().message(), c.message);
  }
}

// A control character left inside a key (a header line pasted along, a NUL, DEL, a tab) would
// split or cut a request line: the key is refused with its own text, wherever the character is.
TEST(CheckKey, RefusesAControlCharacterAnywhereInTheKey) {
  const std::string text =
      "A chave tem um caractere invisível (quebra de linha, tabulação ou outro caractere de "
      "controle). Copie a chave de novo, sem nada além dela";
  // The explicit length of 10 keeps the NUL in the string: 6 + 1 + 3 for the one inside, 9 + 1 for
  // the one at the end. That last NUL is not white space, so trimming leaves it to be refused. The
  // DEL literal is split because a hex escape would take in the d, e and f after it.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"header line pasted along", "sk-abc\r\nX-Injected: yes"},
      {"NUL inside", std::string("sk-abc\0def", 10)},
      {"NUL at the end", std::string("sk-abcdef\0", 10)},
      {"DEL inside",
       "sk-abc\x7F"
       "def"},
      {"tab inside", "sk-abc\tdef"},
      {"escape at the start", "\x1B[0msk-abcdef"},
      {"C1 control inside", "sk-abc\u0085def"},
  };
  for (const auto& [name, input] : cases) {
    SCOPED_TRACE(name);
    auto key = check_key(input);
    ASSERT_FALSE(key.has_value());
    EXPECT_EQ(key.error().kind(), ErrorKind::invalid_key);
    EXPECT_EQ(key.error().message(), text);
    // A key that was already stored gets the same check, so one saved by other means cannot bring
    // a control character into a request.
    EXPECT_FALSE(check_stored_key(input).has_value());
  }
  // Characters outside ASCII are accepted; the refusal is about control characters.
  EXPECT_TRUE(check_stored_key("sk-chaveção-1234").has_value());
}

TEST(MaskKey, ShowsTheFixedPrefixAndTheLastFourWholeCharacters) {
  struct Case {
    const char* name;
    std::string key;
    std::string masked;
  };
  // Characters are counted as code points after invalid bytes have been replaced. "sk-abc😀🔑" keeps
  // b, c and the two emoji. The truncated pair in "sk-abcdef\xe2\x82" becomes two replacement
  // characters, which leaves room for e and f. A key of four characters or fewer is shown whole
  // behind the fixed prefix.
  const std::vector<Case> cases = {
      {"typical key", "sk-live-0123456789abcdef", "sk-****cdef"},
      {"exactly four", "abcd", "sk-****abcd"},
      {"three characters", "abc", "sk-****abc"},
      {"one character", "é", "sk-****é"},
      {"empty", "", "sk-****"},
      {"prefix is fixed whatever the key starts with", "pk-123456789", "sk-****6789"},
      {"two-byte characters", "sk-123çãõé", "sk-****çãõé"},
      {"three-byte characters", "sk-12€€€€", "sk-****€€€€"},
      {"emoji are one character each", "sk-abc😀🔑", "sk-****bc😀🔑"},
      {"combining mark counts on its own", "sk-abcde\u0301", "sk-****cde\u0301"},
      {"invalid bytes become replacement characters", "sk-abc\xff", "sk-****abc\uFFFD"},
      {"truncated sequence", "sk-abcdef\xe2\x82", "sk-****ef\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string masked = mask_key(c.key);
    EXPECT_EQ(masked, c.masked);
    // Cutting at a byte offset could split a character; the masked text must be valid UTF-8 even
    // when the key is not.
    EXPECT_TRUE(utf8::is_valid(masked));
  }
}

}  // namespace
}  // namespace qv
