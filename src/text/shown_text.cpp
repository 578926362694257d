/*
 * Copies the text byte by byte into a new string, replacing each control byte and each C2 pair
 * that encodes a control character with hex escapes.
 */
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

}  // namespace

std::string shown_text(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t index = 0; index < text.size(); ++index) {
    auto byte = static_cast<unsigned char>(text[index]);
    if (is_control_byte(byte)) {
      append_escaped(shown, byte);
    } else if (byte == 0xC2 && index + 1 < text.size() &&
               (static_cast<unsigned char>(text[index + 1]) & 0xE0) == 0x80) {
      // C2 is only ever a lead byte, so the pair is the whole character.
      append_escaped(shown, byte);
      // Stepping index here keeps the loop from handling the second byte again.
      append_escaped(shown, static_cast<unsigned char>(text[++index]));
    } else {
      shown += text[index];
    }
  }
  return shown;
}

}  // namespace splyx
