// Include resolution: turns the argument of an include directive into the path to open.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/path_syntax.h"

namespace splyx {

/// What include resolution reads from the environment, so that it can be given another.
struct resolution_environment {
  /// The user's home directory, or nothing when none is known.
  std::function<std::optional<std::string>()> home_directory;
  /// The value of the variable with the given name, or nothing when it is not set.
  std::function<std::optional<std::string>(const std::string&)> variable;
  /// How the system reads the names that resolution joins: where their roots are, and
  /// whether a name in the "\\?\" form must be given with its steps resolved.
  platform::path_style names = platform::native_path_style;
};

/// The environment of the process.
resolution_environment process_environment();

/// An include argument resolved.
struct resolved_include {
  /// The path to open.
  std::string path;
  /// Whether the path was taken relative to the including file's directory, which is where
  /// the search path applies: not from the root, a drive, the home directory or a variable's
  /// value that is a path of its own.
  bool relative_to_includer;
};

/// The file that `argument` names in a directive of the file opened as `parent`, resolved.
/// An argument that begins with a separator is used as it stands. Otherwise it is taken
/// relative to the parent's directory (unless it begins with "~" or a drive, an ASCII letter
/// and ":"), climbing one directory for each leading "..\", never out of a root (a drive's,
/// or on Windows a share's or a volume's: platform::named_root_length); a leading "~\" stands
/// for the home directory; and each "$NAME", up to the next separator or the end, for the
/// variable's value (its own text when unset; a value that begins with a separator or a drive
/// discards what came before). "/" is accepted wherever a separator is looked for, and a
/// separator that is put in is the one the argument used there; a joined name in the "\\?\"
/// form, which the system reads literally, is made as platform::verbatim_name makes it. An
/// argument that is not valid UTF-8 is read in the system's legacy encoding first, where it
/// has one (Windows).
resolved_include resolve_include(std::string_view parent, std::string_view argument,
                                 const resolution_environment& environment);

}  // namespace splyx
