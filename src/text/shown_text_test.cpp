/*
 * Checks shown_text against a table of inputs and exact results, covering both ends of the escaped
 * ranges and the neighbours that must stay.
 */
#include "text/shown_text.h"

#include <gtest/gtest.h>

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
  // The s suffix keeps the NUL inside the string, which a plain literal would end there. "break"
  // is a separate literal because its b would otherwise be read as another hex digit of \xa0. In
  // "\xc2\xc2\x85" the first C2 is followed by C2, not a continuation byte, so it stays and the
  // second starts the pair.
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

}  // namespace
}  // namespace splyx
