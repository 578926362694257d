/*
 * Each platform has its own body for two independent functions: one rewrites a name from the root,
 * the other compares two spellings, and neither needs the file to exist.
 */
#include "platform/name_spelling.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <filesystem>
#include <system_error>
#endif

#include <algorithm>

#include "platform/unicode.h"

namespace splyx::platform {

#ifdef _WIN32

std::string absolute_name(std::string_view name) {
  std::wstring wide = utf8_to_utf16(name);
  if (wide.empty()) return {};
  DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return {};
  std::wstring full(size, L'\0');
  DWORD length = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  // The first call counted the terminating null in the size, while this length leaves it out, so a
  // length of `size` or more means the full name outgrew the buffer between the calls.
  if (length == 0 || length >= size) return {};
  full.resize(length);
  return utf16_to_utf8(full);
}

bool same_name_spelling(std::string_view left, std::string_view right) {
  if (left == right) return true;
  std::wstring wide_left = utf8_to_utf16(left);
  std::wstring wide_right = utf8_to_utf16(right);
  std::replace(wide_left.begin(), wide_left.end(), L'/', L'\\');
  std::replace(wide_right.begin(), wide_right.end(), L'/', L'\\');
  // A failed comparison gives 0, not CSTR_EQUAL, and so counts as two names.
  return CompareStringOrdinal(wide_left.c_str(), static_cast<int>(wide_left.size()),
                              wide_right.c_str(), static_cast<int>(wide_right.size()),
                              TRUE) == CSTR_EQUAL;
}

#else

std::string absolute_name(std::string_view name) {
  std::filesystem::path path(name);
  if (path.is_relative()) {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::current_path(error);
    if (error) return {};
    path = folder / path;
  }
  // Links are not followed: "/a/link/../c" becomes "/a/c" wherever "link" leads.
  return path.lexically_normal().string();
}

bool same_name_spelling(std::string_view left, std::string_view right) {
  return left == right;
}

#endif

}  // namespace splyx::platform
