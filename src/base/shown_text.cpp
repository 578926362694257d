#include "base/shown_text.h"

#include <algorithm>
#include <cstdint>

#include "base/byte_search.h"

namespace splyx {

namespace {

void append_escaped(std::string& shown, unsigned char byte) {
  constexpr char digits[] = "0123456789ABCDEF";
  shown += "\\x";
  shown += digits[byte >> 4];
  shown += digits[byte & 0xF];
}

bool is_control_byte(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F;
}

// Whether `byte` may have to be escaped: a control byte, or the lead byte of a UTF-8 control
// character.
bool needs_a_look(unsigned char byte) {
  return is_control_byte(byte) || byte == 0xC2;
}

// Whether a byte of the eight in `word` needs a look: one below 0x20, or 0x7F or 0xC2. The
// tests of a byte below a bound and of a byte of zero are exact for the word as a whole.
bool word_needs_a_look(std::uint64_t word) {
  constexpr std::uint64_t ones = 0x0101010101010101;
  constexpr std::uint64_t highs = 0x8080808080808080;
  return (((word - 0x20 * ones) & ~word & highs) | bytes_equal_to(word, '\x7F') |
          bytes_equal_to(word, '\xC2')) != 0;
}

// Whether a byte of `text` needs a look, eight bytes at a time.
bool any_needs_a_look(std::string_view text) {
  constexpr std::size_t word_size = sizeof(std::uint64_t);
  if (text.size() < word_size) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return needs_a_look(static_cast<unsigned char>(c)); });
  }
  for (std::size_t at = 0; at + word_size < text.size(); at += word_size) {
    if (word_needs_a_look(load_word(text.data() + at))) return true;
  }
  // The last word ends with the text, over bytes already looked at when its size is no
  // multiple of eight.
  return word_needs_a_look(load_word(text.data() + text.size() - word_size));
}

}  // namespace

std::string quoted_where_unclear(std::string_view name) {
  bool unclear = std::any_of(name.begin(), name.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte == ' ' || is_control_byte(byte);
  });
  if (!unclear) return std::string(name);
  std::string quoted;
  quoted.reserve(name.size() + 2);
  return quoted.append(1, '"').append(name).append(1, '"');
}

std::string shown_text(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  append_shown_text(shown, text);
  return shown;
}

void append_shown_text(std::string& shown, std::string_view text) {
  // Most names need nothing escaped: they go in one piece.
  if (!any_needs_a_look(text)) {
    shown.append(text);
    return;
  }
  std::size_t index = 0;
  while (index < text.size()) {
    // The bytes that stay as they are go in one piece.
    std::size_t plain = index;
    while (plain < text.size() && !needs_a_look(static_cast<unsigned char>(text[plain])))
      ++plain;
    shown.append(text.substr(index, plain - index));
    if (plain == text.size()) return;
    auto byte = static_cast<unsigned char>(text[plain]);
    index = plain + 1;
    if (is_control_byte(byte)) {
      append_escaped(shown, byte);
    } else if (byte == 0xC2 && index < text.size() &&
               (static_cast<unsigned char>(text[index]) & 0xE0) == 0x80) {
      // C2 is only ever a lead byte, so the pair is the whole character.
      append_escaped(shown, byte);
      append_escaped(shown, static_cast<unsigned char>(text[index++]));
    } else {
      shown += static_cast<char>(byte);
    }
  }
}

}  // namespace splyx
