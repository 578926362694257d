#include "inclusion/search_path.h"

#include "platform/path_syntax.h"

namespace splyx {

std::vector<std::string> search_directories(const std::vector<std::string_view>& given,
                                            std::string_view variable_value,
                                            platform::path_list_syntax syntax) {
  std::vector<std::string> directories(given.begin(), given.end());
  std::string entry;
  bool quoted = false;
  for (char c : variable_value) {
    if (syntax.quotes && c == '"') {
      quoted = !quoted;
    } else if (c == syntax.separator && !quoted) {
      if (!entry.empty()) directories.push_back(std::move(entry));
      entry.clear();
    } else {
      entry += c;
    }
  }
  if (!entry.empty()) directories.push_back(std::move(entry));
  return directories;
}

include_candidates candidates_for(std::string_view parent, std::string_view argument,
                                  const resolution_environment& environment,
                                  const std::vector<std::string>& directories, char separator) {
  resolved_include resolved = resolve_include(parent, argument, environment);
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
