// How the operating system writes paths and lists of them.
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

/// The separator between the directories of a search-path variable, as PATH uses it.
#ifdef _WIN32
inline constexpr char path_list_separator = ';';
#else
inline constexpr char path_list_separator = ':';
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

}  // namespace splyx::platform
