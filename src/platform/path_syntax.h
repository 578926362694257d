// How names of files are written: as the operating system reads them, and in include names,
// which read alike on every system.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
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

/// How a system reads the names of its files, for the rules that differ: only Windows has
/// network shares and device names that begin with two separators.
enum class path_style { posix, windows };

/// How this system reads the names of its files.
#ifdef _WIN32
inline constexpr path_style native_path_style = path_style::windows;
#else
inline constexpr path_style native_path_style = path_style::posix;
#endif

/// Where the component of `name` that begins at `from` ends, past the separator after it when
/// one follows.
constexpr std::size_t past_component(std::string_view name, std::size_t from) {
  std::size_t end = name.find_first_of(include_separators, from);
  return end == std::string_view::npos ? name.size() : end + 1;
}

/// How many characters the root of a Windows name that begins with two separators takes,
/// which ".." never climbs out of, as it never does in the system's own names: a share,
/// "\\SERVER\SHARE\"; after "\\?\", which the system reads literally, a volume, "\\?\X:\"
/// (or "\\?\Volume{...}\"), or a share, "\\?\UNC\SERVER\SHARE\"; and for a device,
/// "\\.\" alone, as GetFullPathNameW climbs. 0 for any other name, and for every name on
/// POSIX, whose root is a drive and separators.
constexpr std::size_t named_root_length(std::string_view name,
                                        path_style style = native_path_style) {
  if (style != path_style::windows || name.size() < 2 || !is_include_separator(name[0]) ||
      !is_include_separator(name[1])) {
    return 0;
  }
  if (name.starts_with("\\\\?\\")) {
    std::string_view volume = name.substr(4, 4);
    bool share = volume.size() == 4 && volume[3] == '\\' && (volume[0] | 0x20) == 'u' &&
                 (volume[1] | 0x20) == 'n' && (volume[2] | 0x20) == 'c';
    return share ? past_component(name, past_component(name, 8)) : past_component(name, 4);
  }
  if (name.size() >= 3 && (name[2] == '.' || name[2] == '?') &&
      (name.size() == 3 || is_include_separator(name[3]))) {
    return std::min<std::size_t>(name.size(), 4);
  }
  return past_component(name, past_component(name, 2));
}

/// `name` as the system must be given a name in the "\\?\" form, which it reads literally:
/// with "\" for each "/", and its "." and ".." steps resolved, never above its root
/// (named_root_length), as the system resolves them in every other name. Any other name, and
/// every name on POSIX, comes back as it is.
std::string verbatim_name(std::string_view name, path_style style = native_path_style);

}  // namespace splyx::platform
