/*
 * Parses JSON by recursive descent into a tree of json_value. parse_value() picks a parser from
 * the first byte, and the ones for arrays and objects call it again for what they hold, one level
 * deeper. All of them share `position_`, which each leaves just past what it has read, so the
 * order of the calls is the grammar. The first problem throws a json_error, which means that a
 * caller gets either the whole tree or none of it.
 */
#include "remap/json.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "platform/unicode.h"

namespace splyx::remap {

namespace {

class json_parser {
 public:
  explicit json_parser(std::string_view text) : text_(text) {}

  json_value document() {
    skip_space();
    json_value value = parse_value(0);
    skip_space();
    if (position_ != text_.size()) fail("text after the end of the JSON value");
    return value;
  }

 private:
  [[noreturn]] void fail(std::string what) const { fail_at(std::move(what), position_); }

  [[noreturn]] void fail_at(std::string what, std::size_t at) const {
    json_error error{std::move(what), 1, 1};
    for (std::size_t i = 0; i < at && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++error.line;
        error.column = 1;
      } else {
        ++error.column;
      }
    }
    throw error;
  }

  bool at_end() const { return position_ >= text_.size(); }
  // Needs a byte to look at: callers test at_end() first.
  char peek() const { return text_[position_]; }

  void skip_space() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) {
      ++position_;
    }
  }

  void expect_word(std::string_view word) {
    // substr() stops at the end of the text, so a word cut short, such as "tru", compares unequal
    // instead of reading beyond it.
    if (text_.substr(position_, word.size()) != word) fail("not a JSON value");
    position_ += word.size();
  }

  // `depth` is the number of arrays and objects around this value, 0 for the outermost. A new
  // value is null and false by default, which is why the cases for those words set so little.
  json_value parse_value(std::size_t depth) {
    if (at_end()) fail("the text ends where a value was expected");
    json_value value;
    switch (peek()) {
      case '{':
        parse_object(value, depth + 1);
        break;
      case '[':
        parse_array(value, depth + 1);
        break;
      case '"':
        value.what = json_value::kind::string;
        value.text = parse_string();
        break;
      case 't':
        expect_word("true");
        value.what = json_value::kind::boolean;
        value.boolean = true;
        break;
      case 'f':
        expect_word("false");
        value.what = json_value::kind::boolean;
        break;
      case 'n':
        expect_word("null");
        break;
      default:
        value.what = json_value::kind::number;
        value.number = parse_number();
        break;
    }
    return value;
  }

  void enter(std::size_t depth) {
    // The limit bounds the recursion, so deep nesting ends in an error rather than an exhausted
    // stack. Level 256 still passes and 257 fails, with `position_` still on the opening bracket
    // for the message.
    if (depth > deepest_json_nesting) {
      fail("arrays and objects nested more than " + std::to_string(deepest_json_nesting) + " deep");
    }
    ++position_;
    skip_space();
  }

  // After an item of an array or a member of an object: true when another follows.
  bool next_item(char close) {
    skip_space();
    if (at_end()) fail(std::string("the text ends before ',' or '") + close + "'");
    if (peek() == ',') {
      // After a comma the caller must parse another item, so the "]" in "[1,]" is refused as a
      // value and a trailing comma is an error.
      ++position_;
      skip_space();
      return true;
    }
    if (peek() == close) {
      ++position_;
      return false;
    }
    fail(std::string("expected ',' or '") + close + "'");
  }

  void parse_array(json_value& value, std::size_t depth) {
    value.what = json_value::kind::array;
    enter(depth);
    if (!at_end() && peek() == ']') {
      ++position_;
      return;
    }
    do {
      value.items.push_back(parse_value(depth));
    } while (next_item(']'));
  }

  void parse_object(json_value& value, std::size_t depth) {
    value.what = json_value::kind::object;
    enter(depth);
    if (!at_end() && peek() == '}') {
      ++position_;
      return;
    }
    do {
      if (at_end() || peek() != '"') fail("expected a member's name in double quotes");
      std::string name = parse_string();
      skip_space();
      if (at_end() || peek() != ':') fail("expected ':' after a member's name");
      ++position_;
      skip_space();
      value.members.push_back({std::move(name), parse_value(depth)});
    } while (next_item('}'));
  }

  // The grammar is checked by hand first because from_chars alone would also take text that JSON
  // forbids, such as "inf" or "01". It then converts just the bytes that passed.
  double parse_number() {
    std::size_t start = position_;
    auto digits = [&] {
      std::size_t first = position_;
      while (!at_end() && peek() >= '0' && peek() <= '9')
        ++position_;
      return position_ - first;
    };
    if (!at_end() && peek() == '-') ++position_;
    // A leading 0 ends the integer part. In "01" the number is 0, and the "1" left over fails in
    // whatever reads next.
    if (!at_end() && peek() == '0') {
      ++position_;
    } else if (digits() == 0) {
      fail_at("not a JSON value", start);
    }
    if (!at_end() && peek() == '.') {
      ++position_;
      if (digits() == 0) fail("expected a digit after the decimal point");
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      ++position_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++position_;
      if (digits() == 0) fail("expected a digit in the exponent");
    }
    double number = 0;
    std::from_chars_result result =
        std::from_chars(text_.data() + start, text_.data() + position_, number);
    // 1e999 is well formed but fits no double, so it fails here, reported at its first byte.
    if (result.ec != std::errc() || !std::isfinite(number)) {
      fail_at("a number out of range", start);
    }
    return number;
  }

  unsigned hex_digit(char c) const {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    // code_unit() advances only after a digit is accepted, so the error points at the offending
    // byte.
    fail("expected four hexadecimal digits after \\u");
  }

  // The four hex digits of a \u escape, its "\u" already read.
  std::uint32_t code_unit() {
    if (text_.size() - position_ < 4) fail("the text ends within a \\u escape");
    std::uint32_t unit = 0;
    for (int i = 0; i < 4; ++i, ++position_)
      unit = unit * 16 + hex_digit(text_[position_]);
    return unit;
  }

  // A \u escape, its "\u" already read: a surrogate pair is two escapes.
  void unicode_escape(std::string& out) {
    std::uint32_t unit = code_unit();
    // A high surrogate joins only with a low one right after it: D83D and DE00 give 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600. If the next escape is no low surrogate, it is read again by
    // itself, so D83D then 0041 gives U+FFFD and "A".
    if (unit >= 0xD800 && unit <= 0xDBFF && text_.substr(position_, 2) == "\\u") {
      std::size_t second = position_;
      position_ += 2;
      std::uint32_t low = code_unit();
      if (low >= 0xDC00 && low <= 0xDFFF) {
        platform::append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        return;
      }
      position_ = second;  // that escape stands on its own
    }
    platform::append_utf8(out, unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
  }

  std::string parse_string() {
    // `start` keeps the opening quote's place, since a string without an end is reported there and
    // not at the end of the text.
    std::size_t start = position_++;
    std::string out;
    for (;;) {
      if (at_end()) fail_at("a string that does not end", start);
      char c = text_[position_++];
      if (c == '"') return out;
      // Without the cast, bytes from 0x80 up would be negative where char is signed, and text in
      // UTF-8 would be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) {
        --position_;
        fail("a control character in a string (write it as an escape)");
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_end()) fail_at("a string that does not end", start);
      switch (char escape = text_[position_++]) {
        case '"':
        case '\\':
        case '/':
          out += escape;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u':
          unicode_escape(out);
          break;
        default:
          // Back to the backslash, so that the error points at the escape's beginning.
          position_ -= 2;
          fail("an unknown escape in a string");
      }
    }
  }

  std::string_view text_;
  std::size_t position_ = 0;
};

}  // namespace

const json_value* json_value::member(std::string_view name) const {
  // Searching from the back makes the last of several equal names win: {"a":1,"a":2} gives 2. The
  // pointer leads into `members` and lasts only while that vector is unchanged.
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if (it->name == name) return &it->value;
  }
  return nullptr;
}

json_value parse_json(std::string_view text) {
  return json_parser(text).document();
}

}  // namespace splyx::remap
