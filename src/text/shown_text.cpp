#include "text/shown_text.h"

namespace splyx {

namespace {

void append_escaped(std::string& shown, unsigned char byte) {
  constexpr char digits[] = "0123456789ABCDEF";
  shown += "\\x";
  // The high half comes first: 0x1B gives digits[1] and digits[11], so "1B".
  shown += digits[byte >> 4];
  shown += digits[byte & 0xF];
}

bool is_control_byte(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F;
}

// Whether `byte` may have to be escaped: a control byte, or the lead byte of a UTF-8 control
// character.
bool needs_a_look(unsigned char byte) {
  return (byte < 0x20) | (byte == 0x7F) | (byte == 0xC2);
}

}  // namespace

std::string shown_text(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  append_shown_text(shown, text);
  return shown;
}

void append_shown_text(std::string& shown, std::string_view text) {
  // Most names need nothing escaped; the test of every byte at once has no branch for the
  // compiler to keep it from comparing many at a time.
  unsigned looks = 0;
  for (char c : text)
    looks |= static_cast<unsigned>(needs_a_look(static_cast<unsigned char>(c)));
  if (looks == 0) {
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
