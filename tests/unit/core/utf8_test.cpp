/*
 * Fixes how the UTF-8 helpers judge, measure, repair and convert text. The same kinds of malformed
 * sequence run through validation, UTF-16 length, replacement and UTF-16 conversion, so the
 * helpers must agree on how many replacements a bad sequence costs. The last tests cover white
 * space classification and the round trip from append to decode_at.
 */
#include "core/utf8.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(Utf8, DecodingIsStrict) {
  struct Case {
    const char* name;
    std::string text;
    bool valid;
    std::size_t utf16_units;
  };
  // utf16_units counts what the text takes once converted. "ç€😀" gives 1 + 1 + 2 = 4, as a
  // character above U+FFFF needs a surrogate pair. An invalid row counts one unit per bad byte, so
  // the three bytes of an encoded surrogate give 3, and "a\x80" gives 1 + 1 = 2.
  const std::vector<Case> cases = {
      {"ascii", "abc", true, 3},
      {"empty", "", true, 0},
      {"two, three and four bytes", "ç€😀", true, 4},
      {"largest code point", "\xf4\x8f\xbf\xbf", true, 2},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", false, 4},
      {"overlong slash", "\xc0\xaf", false, 2},
      {"overlong three-byte", "\xe0\x80\xaf", false, 3},
      {"encoded surrogate", "\xed\xa0\x80", false, 3},
      {"lone continuation byte", "a\x80", false, 2},
      {"truncated four-byte", "\xf0\x9f\x98", false, 3},
      {"embedded zero is text", std::string("a\0b", 3), true, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8::is_valid(c.text), c.valid);
    EXPECT_EQ(utf8::utf16_length(c.text), c.utf16_units);
  }
}

// Text made valid (process output, values written to settings) and text handed to Windows read
// invalid input the same way: one U+FFFD per byte that does not start a well-formed character, so
// a truncated sequence costs as many replacements as it has bytes.
TEST(Utf8, InvalidBytesBecomeOneReplacementEach) {
  struct Case {
    const char* name;
    std::string text;
    std::string valid;
    std::string utf16le;
  };
  const std::string r = "\xEF\xBF\xBD";
  // The same U+FFFD as in r, as one UTF-16 unit with its low byte first.
  const std::string r16 = "\xFD\xFF";
  // Expected UTF-16 texts that hold zero bytes need an explicit length, or the string would end at
  // the first zero. The emoji is the pair D83D DE00, stored as 3D D8 00 DE. The literal after \xFF
  // is split because a hex escape would take the following b as another digit.
  const std::vector<Case> cases = {
      {"valid text is kept", "aé😀", "aé😀", std::string("a\0\xE9\0\x3D\xD8\x00\xDE", 8)},
      {"lone byte",
       "a\xFF"
       "b",
       "a" + r + "b", std::string("a\0", 2) + r16 + std::string("b\0", 2)},
      {"truncated three-byte", "\xE2\x82", r + r, r16 + r16},
      {"truncated four-byte before ASCII", "\xF0\x9F\x98(", r + r + r + "(",
       r16 + r16 + r16 + std::string("(\0", 2)},
      {"overlong", "\xC0\xAF", r + r, r16 + r16},
      {"encoded surrogate", "\xED\xA0\x80", r + r + r, r16 + r16 + r16},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r, r16 + r16 + r16 + r16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8::replace_invalid(c.text), c.valid);
    EXPECT_EQ(utf8::to_utf16le(c.text), c.utf16le);
  }
}

TEST(Utf8, WhiteSpaceIsTheUnicodeProperty) {
  const std::vector<char32_t> white = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,
                                       0x85,   0xA0,   0x1680, 0x2000, 0x2005, 0x200A,
                                       0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  // U+200B, U+2060 and U+FEFF are invisible too, but they lack the White_Space property and must
  // not be treated as space.
  const std::vector<char32_t> not_white = {0x08,   0x0E,   0x1F,   0x41,   0x180E, 0x200B,
                                           0x200C, 0x200D, 0x2060, 0xFEFF, 0x3001, 0x1F600};
  for (char32_t c : white)
    EXPECT_TRUE(utf8::is_white_space(c)) << std::hex << static_cast<std::uint32_t>(c);
  for (char32_t c : not_white)
    EXPECT_FALSE(utf8::is_white_space(c)) << std::hex << static_cast<std::uint32_t>(c);
}

TEST(Utf8, AppendEncodesWhatDecodeReads) {
  // One character for each encoded length from one to four bytes, plus the highest code point.
  for (char32_t c : {U'\u0041', U'\u00E7', U'\u20AC', U'\U0001F600', U'\U0010FFFF'}) {
    std::string text;
    utf8::append(text, c);
    const auto decoded = utf8::decode_at(text, 0);
    EXPECT_TRUE(decoded.valid);
    EXPECT_EQ(static_cast<std::uint32_t>(decoded.code_point), static_cast<std::uint32_t>(c));
    // The decoded size must cover the whole text, which shows that append wrote one character and
    // nothing after it.
    EXPECT_EQ(decoded.size, text.size());
  }
}

}  // namespace
}  // namespace qv
