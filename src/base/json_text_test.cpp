#include "base/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace splyx {
namespace {

TEST(JsonTextTest, StringsEscapeWhatJsonNeedsAndKeepEveryByteRecoverable) {
  struct string_case {
    std::string_view text;
    std::string_view json;
  };
  const string_case cases[] = {
      {"plain name.txt", "\"plain name.txt\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"line\nfeed\ttab\x01\x7F", "\"line\\nfeed\\ttab\\u0001\\u007f\""},
      // Well-formed UTF-8 stays; the control characters U+0080 to U+009F do not.
      {"Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x9C\x93 \xF0\x9F\x98\x80",
       "\"Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x9C\x93 \xF0\x9F\x98\x80\""},
      {"\xC2\x9B", "\"\\u009b\""},
      // Each byte of what is not well-formed, as a code point that UTF-8 never holds.
      {"odd\xFF", "\"odd\\udcff\""},
      {"\x80", "\"\\udc80\""},
      {"\xC0\xAF", "\"\\udcc0\\udcaf\""},             // an overlong form
      {"\xED\xA0\x80", "\"\\udced\\udca0\\udc80\""},  // an encoded surrogate
      {"\xE2\x9C"
       "a",
       "\"\\udce2\\udc9ca\""},                                   // a character cut short
      {"\xF5\x80\x80\x80", "\"\\udcf5\\udc80\\udc80\\udc80\""},  // above U+10FFFF
  };
  for (const string_case& c : cases)
    EXPECT_EQ(json_string(c.text), c.json) << c.text;
}

TEST(JsonTextTest, AnObjectKeepsItsMembersInOrder) {
  json_object object;
  object.add("type", "warning").add("line", std::int64_t{12}).add_json("chain", "[]");
  EXPECT_EQ(object.text(), "{\"type\":\"warning\",\"line\":12,\"chain\":[]}");
  EXPECT_EQ(json_object().text(), "{}");
}

}  // namespace
}  // namespace splyx
