#include "inclusion/search_path.h"

#include "platform/path_syntax.h"

namespace splyx {

std::vector<std::string> search_directories(const std::vector<std::string_view>& given,
                                            std::string_view variable_value, char list_separator) {
  std::vector<std::string> directories(given.begin(), given.end());
  while (!variable_value.empty()) {
    std::size_t end = variable_value.find(list_separator);
    std::string_view entry = variable_value.substr(0, end);
    if (!entry.empty()) directories.emplace_back(entry);
    if (end == std::string_view::npos) break;
    variable_value.remove_prefix(end + 1);
  }
  return directories;
}

std::vector<std::string> include_candidates(std::string_view parent, std::string_view argument,
                                            const resolution_environment& environment,
                                            const std::vector<std::string>& directories,
                                            char separator) {
  resolved_include beside_includer = resolve_include(parent, argument, environment);
  std::vector<std::string> candidates{std::move(beside_includer.path)};
  if (directories.empty() || !beside_includer.relative_to_includer) return candidates;
  // With no directory in the parent's name, resolution only expands variables.
  std::string expanded = resolve_include("", argument, environment).path;
  for (const std::string& directory : directories) {
    std::string candidate = directory;
    if (!candidate.empty() && !platform::is_include_separator(candidate.back()))
      candidate += separator;
    candidate += expanded;
    candidates.push_back(std::move(candidate));
  }
  return candidates;
}

}  // namespace splyx
