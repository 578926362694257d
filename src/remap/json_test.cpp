/*
 * Runs parse_json on short texts and checks what comes back. The first test walks the returned
 * tree of json_value, the second compares decoded strings byte for byte, and the third expects a
 * json_error and compares its message, line and column. The last two loop over tables, so another
 * case is one more row.
 */
#include "remap/json.h"

#include <gtest/gtest.h>

#include <string>

namespace splyx::remap {
namespace {

TEST(JsonTest, ReadsEachKindOfValue) {
  json_value value = parse_json(
      " {\"a\": [1, -2.5e1, 0], \"b\": {\"c\": true, \"d\": false}, \"e\": null,"
      " \"f\": \"x\", \"a\": []}\n");
  ASSERT_EQ(value.what, json_value::kind::object);
  // A repeated name is not merged: a, b, e, f and the second a make five entries, in the order
  // written, so members[0] still holds the three numbers.
  ASSERT_EQ(value.members.size(), 5u);
  EXPECT_EQ(value.members[0].name, "a");
  const json_value& numbers = value.members[0].value;
  ASSERT_EQ(numbers.items.size(), 3u);
  EXPECT_EQ(numbers.items[0].number, 1);
  EXPECT_EQ(numbers.items[1].number, -25);
  EXPECT_EQ(numbers.items[2].number, 0);
  // A name written twice: the last one counts.
  ASSERT_NE(value.member("a"), nullptr);
  EXPECT_TRUE(value.member("a")->items.empty());
  EXPECT_EQ(value.member("a")->what, json_value::kind::array);
  const json_value* b = value.member("b");
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->member("c")->boolean);
  EXPECT_EQ(b->member("d")->what, json_value::kind::boolean);
  EXPECT_FALSE(b->member("d")->boolean);
  // A member whose value is null is found, while an absent name, such as "g" below, gives a null
  // pointer.
  EXPECT_EQ(value.member("e")->what, json_value::kind::null);
  EXPECT_EQ(value.member("f")->text, "x");
  EXPECT_EQ(value.member("g"), nullptr);
}

TEST(JsonTest, DecodesTheEscapesOfStrings) {
  struct string_case {
    std::string json;
    std::string text;
  };
  // The pair d83d, de00 joins as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate without its
  // partner becomes U+FFFD (EF BF BD), and what follows it is still decoded. One expected text is
  // split before "A" because \xBD would otherwise take in the A as a hex digit.
  const string_case cases[] = {
      {R"("a\"b\\c\/d")", "a\"b\\c/d"},
      {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
      {R"("\u0041\u00e9\u20AC")", "A\xC3\xA9\xE2\x82\xAC"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},  // a surrogate pair
      {R"("\ud83dx")", "\xEF\xBF\xBDx"},          // a high surrogate alone
      {R"("\ude00\ud83d")", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {R"("\ud83d\u0041")",
       "\xEF\xBF\xBD"
       "A"},
      {"\"Gr\xC3\xBC\xC3\x9F\xFF\"", "Gr\xC3\xBC\xC3\x9F\xFF"},  // bytes stay as they are
  };
  for (const string_case& c : cases) {
    json_value value = parse_json(c.json);
    EXPECT_EQ(value.what, json_value::kind::string) << c.json;
    EXPECT_EQ(value.text, c.text) << c.json;
  }
}

TEST(JsonTest, RefusesMalformedTextWithItsPlace) {
  struct error_case {
    std::string json;
    std::string what;
    std::size_t line;
    std::size_t column;
  };
  const std::string deep(deepest_json_nesting + 1, '[');
  // Places count from 1. An unfinished string is placed at its opening quote, a missing ':' at the
  // character found instead: the 2 in column 6.
  const error_case cases[] = {
      {"", "the text ends where a value was expected", 1, 1},
      {"{\"a\": 1,\n \"b\" 2}", "expected ':' after a member's name", 2, 6},
      {"[1 2]", "expected ',' or ']'", 1, 4},
      {"[1,", "the text ends where a value was expected", 1, 4},
      {"{\"a\":1", "the text ends before ',' or '}'", 1, 7},
      {"{a:1}", "expected a member's name in double quotes", 1, 2},
      {"[1,]", "not a JSON value", 1, 4},
      {"\"abc", "a string that does not end", 1, 1},
      {"\"a\nb\"", "a control character in a string (write it as an escape)", 1, 3},
      {R"("\x")", "an unknown escape in a string", 1, 2},
      {R"("\u12G4")", "expected four hexadecimal digits after \\u", 1, 6},
      {R"("\u12)", "the text ends within a \\u escape", 1, 4},
      {"01", "text after the end of the JSON value", 1, 2},
      {"-", "not a JSON value", 1, 1},
      {"1.", "expected a digit after the decimal point", 1, 3},
      {"1e+", "expected a digit in the exponent", 1, 4},
      {"1e999", "a number out of range", 1, 1},
      {"tru", "not a JSON value", 1, 1},
      {"{} x", "text after the end of the JSON value", 1, 4},
      {deep, "arrays and objects nested more than 256 deep", 1, 257},
  };
  for (const error_case& c : cases) {
    // Cut short so that the deeply nested case does not print 257 brackets.
    SCOPED_TRACE(c.json.substr(0, 40));
    try {
      parse_json(c.json);
      ADD_FAILURE() << "no error";
    } catch (const json_error& error) {
      EXPECT_EQ(error.what, c.what);
      EXPECT_EQ(error.line, c.line);
      EXPECT_EQ(error.column, c.column);
    }
  }
}

}  // namespace
}  // namespace splyx::remap
