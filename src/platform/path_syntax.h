// How names of files are written: as the operating system reads them, and in include names,
// which read alike on every system.
#pragma once

#include <cstddef>
#include <string_view>

namespace splyx::platform {

/// The separator put between a directory and a name joined to it.
#ifdef _WIN32
inline constexpr char directory_separator = '\\';
#else
inline constexpr char directory_separator = '/';
#endif

/// How a search-path variable lists its directories.
struct path_list_syntax {
  /// What ends one directory.
  char separator;
  /// Whether a directory may stand in double quotes, which are not part of it and may hold
  /// the separator, as Windows reads PATH ("C:\my lib";D:\x).
  bool quotes;
};

/// How a search-path variable lists its directories, as PATH does.
#ifdef _WIN32
inline constexpr path_list_syntax path_list = {';', true};
#else
inline constexpr path_list_syntax path_list = {':', false};
#endif

/// Where the last component of a name that the system opens begins, for a name beside it:
/// after the last "/" (on Windows the last "\", "/" or ":", which ends a drive as in
/// "C:x.txt", or a file before its stream's name); 0 when the name has none.
constexpr std::size_t last_component_start(std::string_view name) {
#ifdef _WIN32
  constexpr std::string_view component_ends = "\\/:";
#else
  constexpr std::string_view component_ends = "/";
#endif
  std::size_t last = name.find_last_of(component_ends);
  return last == std::string_view::npos ? 0 : last + 1;
}

/// The separators of an include name on every system, "\" and "/", so that a name written
/// for Windows or for a POSIX system is read alike on both.
inline constexpr std::string_view include_separators = "\\/";

/// Whether `c` separates the components of an include name.
constexpr bool is_include_separator(char c) {
  return include_separators.find(c) != std::string_view::npos;
}

/// Whether `name` begins with a drive: an ASCII letter and ":" ("C:", "c:\x", "D:x"). Any
/// other character before a ":" ("9:lib") makes an ordinary name.
constexpr bool starts_with_drive(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

/// Whether an include name, or a variable's value in one, is a path of its own rather than one
/// relative to a directory: it begins with a separator or a drive.
constexpr bool is_absolute_include_name(std::string_view name) {
  return (!name.empty() && is_include_separator(name.front())) || starts_with_drive(name);
}

}  // namespace splyx::platform
