// The record of one input file, as the reader, the scanner and the handlers pass it on.
#pragma once

#include <string_view>

namespace splyx {

/// One input file being processed.
struct input_file {
  /// The name under which the file was opened; not owned. Include names in the file resolve
  /// against it.
  std::string_view path;
  /// Whether a byte order mark at its start stays even when the run's settings strip them:
  /// the run's first input keeps it, since the output begins with that file.
  bool keeps_byte_order_mark = false;
  /// The name under which the system opened it, when that is known and differs (on POSIX a
  /// name with backslashes opens with slashes); not owned.
  std::string_view opened_as = {};
};

/// The separator of path components, as the program's home platform writes it.
inline constexpr char path_separator = '\\';

}  // namespace splyx
