#include "inclusion/search_path.h"

#include "platform/named_output.h"
#include "platform/path_syntax.h"

namespace splyx {

std::vector<std::string> search_directories(const std::vector<std::string_view>& given,
                                            std::string_view variable_value,
                                            platform::path_list_syntax syntax) {
  std::vector<std::string> directories(given.begin(), given.end());
  std::string entry;
  bool quoted = false;
  for (char c : variable_value) {
    // Quotes are dropped but shield separators: "a;b";c gives a;b and c, and an unclosed quote
    // runs to the end.
    if (syntax.quotes && c == '"') {
      quoted = !quoted;
    } else if (c == syntax.separator && !quoted) {
      if (!entry.empty()) directories.push_back(std::move(entry));
      // The move leaves the string unspecified, so it is emptied before reuse.
      entry.clear();
    } else {
      entry += c;
    }
  }
  if (!entry.empty()) directories.push_back(std::move(entry));
  return directories;
}

namespace {

// The includer's name as its includes are resolved against it. A name that stands for a
// descriptor (standard input's "-", "/dev/stdin", the shell's "/dev/fd/63" of a process
// substitution) is in a folder of descriptors, not of files: its includes are taken relative
// to the working folder, as those of a name with no folder are.
std::string_view includer_name(std::string_view parent) {
  return platform::descriptor_named(parent) ? std::string_view() : parent;
}

}  // namespace

include_candidates candidates_for(std::string_view parent, std::string_view argument,
                                  const resolution_environment& environment,
                                  const std::vector<std::string>& directories, char separator) {
  resolved_include resolved = resolve_include(includer_name(parent), argument, environment);
  include_candidates found{{std::move(resolved.path)}, resolved.relative_to_includer};
  if (directories.empty() || !found.beside_includer) return found;
  // With no directory in the parent's name, resolution only expands variables.
  std::string expanded = resolve_include("", argument, environment).path;
  for (const std::string& directory : directories) {
    std::string candidate = directory;
    if (!candidate.empty() && !platform::is_include_separator(candidate.back()))
      candidate += separator;
    candidate += expanded;
    found.paths.push_back(platform::verbatim_name(candidate, environment.names));
  }
  return found;
}

}  // namespace splyx
