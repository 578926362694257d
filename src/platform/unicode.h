// Conversions between UTF-8, the encoding of every name inside the program, and UTF-16, the
// encoding of names at the Windows system calls.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace splyx::platform {

/// `text` in UTF-16, one code unit to each wchar_t (also where wchar_t is wider). Each
/// maximal ill-formed subsequence (a stray continuation byte, a truncated or overlong
/// sequence, an encoded surrogate, a value above U+10FFFF) becomes one U+FFFD.
std::wstring utf8_to_utf16(std::string_view text);

/// `text`, read as UTF-16 code units, in UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::wstring_view text);

/// Whether `text` is well-formed UTF-8 (plain ASCII is).
bool is_valid_utf8(std::string_view text);

/// One character of text read as UTF-8, as columns of a source map count it: its bytes, the
/// UTF-16 code units that it takes (2 above U+FFFF) and its code point. A byte that does not
/// begin a well-formed sequence is a character of its own, of one byte and one unit, whose
/// code point is U+FFFD, as a decoder that replaces it reads it.
struct utf8_character {
  std::size_t bytes = 1;
  std::size_t units = 1;
  char32_t code_point = 0xFFFD;
};

/// What the first byte of a UTF-8 sequence says of the sequence: whether it begins a
/// well-formed one beyond ASCII, how many continuation bytes must follow it, and the range
/// that the first of them must fall in (the others fall in 0x80-0xBF), which shuts out
/// overlong forms, surrogates and values above U+10FFFF. The one table of the encoding's
/// rules, for the decoders that take a text whole and those that take it in pieces.
struct utf8_lead {
  bool begins = false;
  int continuations = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
};

constexpr utf8_lead utf8_lead_of(unsigned char byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return {true, 1, 0x80, 0xBF};
  if (byte >= 0xE0 && byte <= 0xEF) {
    return {true, 2, static_cast<unsigned char>(byte == 0xE0 ? 0xA0 : 0x80),
            static_cast<unsigned char>(byte == 0xED ? 0x9F : 0xBF)};
  }
  if (byte >= 0xF0 && byte <= 0xF4) {
    return {true, 3, static_cast<unsigned char>(byte == 0xF0 ? 0x90 : 0x80),
            static_cast<unsigned char>(byte == 0xF4 ? 0x8F : 0xBF)};
  }
  return {};
}

/// Appends `code_point` (at most U+10FFFF) to `out` in UTF-8.
void append_utf8(std::string& out, char32_t code_point);

/// The character that begins at `position` (less than text.size()) of `text`.
utf8_character utf8_character_at(std::string_view text, std::size_t position);

/// A file name read from a file's text, in UTF-8. On Windows a name that is not valid UTF-8
/// was saved in the legacy ANSI code page and is converted from it, so that old files keep
/// finding their names; elsewhere names are bytes and stay as they are.
std::string name_from_file_text(std::string_view name);

#ifdef _WIN32
/// `text`, read in the Windows code page `code_page`, in UTF-8; as it is where it does not
/// convert.
std::string from_code_page(std::string_view text, unsigned code_page);

/// The UTF-8 file name `path` as the Windows file calls take it: in UTF-16, and, when its full
/// path (a relative name's too) is too long for the classic form, as the full path in the
/// "\\?\" form, which has no length limit.
std::wstring system_path(std::string_view path);
#endif

}  // namespace splyx::platform
