#include "platform/unicode.h"

#include <cstdint>
#include <limits>
#include <optional>

#ifdef _WIN32
#include <windows.h>
#endif

namespace splyx::platform {

namespace {

constexpr char32_t replacement_character = 0xFFFD;

// Decodes the sequence at `position` and moves past it. An ill-formed sequence gives nothing
// and moves past its maximal subpart: the bytes that could still have begun a valid
// sequence, or the one byte that could not, as Unicode recommends for replacement.
std::optional<char32_t> decode_next(std::string_view text, std::size_t& position) {
  auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  unsigned char first = byte(position++);
  if (first < 0x80) return first;
  utf8_lead lead = utf8_lead_of(first);
  if (!lead.begins) return std::nullopt;
  // The lead byte's own bits: fewer, the more bytes follow it.
  char32_t code_point = first & (0x7Fu >> (lead.continuations + 1));
  unsigned char low = lead.low, high = lead.high;
  for (int i = 0; i < lead.continuations; ++i) {
    if (position >= text.size() || byte(position) < low || byte(position) > high) {
      return std::nullopt;
    }
    code_point = (code_point << 6) | (byte(position++) & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return code_point;
}

bool is_high_surrogate(std::uint32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_low_surrogate(std::uint32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

std::wstring utf8_to_utf16(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t position = 0; position < text.size();) {
    char32_t code_point = decode_next(text, position).value_or(replacement_character);
    if (code_point < 0x10000) {
      out += static_cast<wchar_t>(code_point);
    } else {
      code_point -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (code_point >> 10));
      out += static_cast<wchar_t>(0xDC00 + (code_point & 0x3FF));
    }
  }
  return out;
}

std::string utf16_to_utf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto unit = static_cast<std::uint32_t>(text[i]);
    if (is_high_surrogate(unit) && i + 1 < text.size() &&
        is_low_surrogate(static_cast<std::uint32_t>(text[i + 1]))) {
      auto low = static_cast<std::uint32_t>(text[++i]);
      append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
    } else if (is_high_surrogate(unit) || is_low_surrogate(unit) || unit > 0xFFFF) {
      // Where wchar_t is wider, a value above 0xFFFF is no UTF-16 code unit either.
      append_utf8(out, replacement_character);
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t position = 0; position < text.size();) {
    if (!decode_next(text, position)) return false;
  }
  return true;
}

void append_utf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

utf8_character utf8_character_at(std::string_view text, std::size_t position) {
  std::size_t end = position;
  std::optional<char32_t> code_point = decode_next(text, end);
  if (!code_point) return {};
  return {end - position, *code_point < 0x10000 ? std::size_t{1} : std::size_t{2}, *code_point};
}

#ifdef _WIN32

std::string from_code_page(std::string_view name, unsigned code_page) {
  if (name.size() > std::numeric_limits<int>::max()) return std::string(name);
  int size = static_cast<int>(name.size());
  int length = MultiByteToWideChar(code_page, 0, name.data(), size, nullptr, 0);
  if (length <= 0) return std::string(name);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(code_page, 0, name.data(), size, wide.data(), length);
  return utf16_to_utf8(wide);
}

std::string name_from_file_text(std::string_view name) {
  if (is_valid_utf8(name)) return std::string(name);
  // The one use of the ANSI code page: bytes that a legacy editor wrote into a file.
  return from_code_page(name, CP_ACP);
}

std::wstring system_path(std::string_view path) {
  std::wstring wide = utf8_to_utf16(path);
  // The classic form is limited to MAX_PATH characters, a directory to 12 fewer; the "\\?\"
  // form of the full path is not, on every Windows version, without the process needing the
  // long-path setting. The limit is the full path's, which the system makes of a relative
  // name: a short name in a deep folder is too long too. The "\\?\" form is taken literally,
  // so it must be made from the full path, with "." and ".." steps and "/" already resolved.
  constexpr std::size_t longest_classic_name = MAX_PATH - 12;
  if (wide.starts_with(L"\\\\?\\")) return wide;
  // The length with the terminating NUL, for a buffer too small.
  DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0 || length - 1 < longest_classic_name) return wide;
  std::wstring full(length, L'\0');
  length = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  if (length == 0 || length >= full.size()) return wide;
  full.resize(length);
  if (full.starts_with(L"\\\\.\\")) return full;  // a device name
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

#else

std::string name_from_file_text(std::string_view name) {
  return std::string(name);
}

#endif

}  // namespace splyx::platform
