/*
 * Builds the spellings by which a message may name the output, from the map's "file" and the map's
 * folder, then puts them in order and removes repeats.
 */
#include "remap/output_names.h"

#include <algorithm>

#include "platform/file_names.h"
#include "platform/path_syntax.h"

namespace splyx::remap {

std::vector<std::string> output_names(std::string_view file, std::string_view map_directory) {
  std::vector<std::string> names{std::string(file),
                                 std::string(file.substr(platform::last_component_start(file))),
                                 platform::absolute_name(file)};
  if (!platform::is_absolute_include_name(file)) {
    names.push_back("./" + std::string(file));
    if (!map_directory.empty()) {
      std::string beside_map = std::string(map_directory) + std::string(file);
      names.push_back(platform::absolute_name(beside_map));
      names.push_back(std::move(beside_map));
    }
  }
  std::erase(names, std::string());
  std::sort(names.begin(), names.end(), [](const std::string& left, const std::string& right) {
    return left.size() != right.size() ? left.size() > right.size() : left < right;
  });
  // std::unique drops only neighbours, and the sort puts equal names side by side: for "out.txt"
  // the name and its last component are the same, and one stays.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace splyx::remap
