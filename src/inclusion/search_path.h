// The include search path: the directories tried for a name the includer's directory lacks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "inclusion/resolve.h"
#include "platform/path_syntax.h"

namespace splyx {

/// The directories of the search path: those of --include-dir, in order, then the entries
/// of `variable_value` (SPLYX_PATH) as `syntax` lists them, empty entries left out.
std::vector<std::string> search_directories(const std::vector<std::string_view>& given,
                                            std::string_view variable_value,
                                            platform::path_list_syntax syntax);

/// The paths to try for an include name, in order.
struct include_candidates {
  /// The path that include resolution gives, then one for each directory searched.
  std::vector<std::string> paths;
  /// Whether the first path was taken relative to the including file's directory, and the
  /// others are the directories': otherwise the name stands as written.
  bool beside_includer = false;
};

/// The paths to try, in order, for the include `argument` in the file opened as `parent`:
/// first the path that include resolution gives (against the working folder where `parent`
/// names a descriptor, as "-" and "/dev/fd/N" do); then, when that path was taken relative to
/// the including file's directory, the expanded argument joined to each of `directories`
/// with `separator` (none is put in after a directory that already ends in one), and made as
/// platform::verbatim_name makes a name in the "\\?\" form.
include_candidates candidates_for(std::string_view parent, std::string_view argument,
                                  const resolution_environment& environment,
                                  const std::vector<std::string>& directories, char separator);

}  // namespace splyx
