#include "base/shown_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace splyx {
namespace {

using namespace std::string_literals;

TEST(ShownTextTest, EscapesWhatATerminalObeysAndNothingElse) {
  struct example {
    const char* what;
    std::string text;
    std::string shown;
  };
  const example examples[] = {
      {"a retitling sequence", "e\x1b]0;pwned\a\x1b[2J.txt", "e\\x1B]0;pwned\\x07\\x1B[2J.txt"},
      {"a carriage return", "list\rname", "list\\x0Dname"},
      {"a line feed inside a name", "two\nlines", "two\\x0Alines"},
      {"a NUL", "a\0b"s, "a\\x00b"},
      {"the first and last control bytes", "\x01\x1f", "\\x01\\x1F"},
      {"DEL", "a\x7f", "a\\x7F"},
      {"U+0085, next line", "a\xc2\x85z", "a\\xC2\\x85z"},
      {"the first and last C1 controls", "\xc2\x80\xc2\x9f", "\\xC2\\x80\\xC2\\x9F"},
      {"U+00A0 stays",
       "no\xc2\xa0"
       "break",
       "no\xc2\xa0"
       "break"},
      {"a lone C2 at the end stays", "end\xc2", "end\xc2"},
      {"a C2 before a C1 control stays itself", "\xc2\xc2\x85", "\xc2\\xC2\\x85"},
      {"a continuation byte alone stays", "a\x85z", "a\x85z"},
      {"ordinary UTF-8 stays", "r\xc3\xa9sum\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
       "r\xc3\xa9sum\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"a backslash stays", "parts\\x1B\\intro.txt", "parts\\x1B\\intro.txt"},
      {"space and tilde stay", " ~", " ~"},
      {"nothing", "", ""},
  };
  for (const auto& [what, text, shown] : examples)
    EXPECT_EQ(shown_text(text), shown) << what;
}

TEST(ShownTextTest, EveryByteIsJudgedWhereverItStandsInALongName) {
  // Names are looked at eight bytes at a time: each byte value at each place of a name longer
  // than two words, against what that byte alone shows as.
  constexpr std::size_t size = 19;
  for (int value = 0; value < 256; ++value) {
    auto byte = static_cast<char>(value);
    bool escaped = value < 0x20 || value == 0x7F;
    char digits[8];
    std::snprintf(digits, sizeof digits, "\\x%02X", static_cast<unsigned>(value));
    for (std::size_t at = 0; at < size; ++at) {
      std::string text(size, 'a');
      text[at] = byte;
      std::string expected(size, 'a');
      expected.replace(at, 1, escaped ? std::string(digits) : std::string(1, byte));
      ASSERT_EQ(shown_text(text), expected) << "byte " << value << " at " << at;
    }
  }
  // A C1 control across the boundary of two words, appended after what is there.
  std::string shown = "x";
  append_shown_text(shown, "abcdefg\xc2\x85hijklmnop");
  EXPECT_EQ(shown, "xabcdefg\\xC2\\x85hijklmnop");
}

// A name that a blank or a control byte would lose in the sentence is quoted; others stand as
// they are, so that the usual message reads as it always did.
TEST(ShownTextTest, QuotesANameWhoseEndsWouldNotShow) {
  const std::pair<std::string, std::string> names[] = {
      {"vre", "vre"},
      {"a-b.c", "a-b.c"},
      {" ", "\" \""},
      {"a b", "\"a b\""},
      {"ver ", "\"ver \""},
      {"\tx", "\"\tx\""},
      {"\x01", "\"\x01\""},
      {"a\x7f", "\"a\x7f\""},
      {"r\xc3\xa9sum\xc3\xa9", "r\xc3\xa9sum\xc3\xa9"},
  };
  for (const auto& [name, shown] : names)
    EXPECT_EQ(quoted_where_unclear(name), shown) << name;
}

}  // namespace
}  // namespace splyx
