// The names under which a tool's messages may name the output of a map.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace splyx::remap {

/// The spellings of the output that the map gives as `file`, the map standing in
/// `map_directory` (empty for the working folder, else ending with a separator): the name as
/// the run gave it, its last component, the name after "./", the name beside the map, and the
/// absolute forms of these, as a tool that was given any of them prints it. Longest first, each
/// once, none empty.
std::vector<std::string> output_names(std::string_view file, std::string_view map_directory);

}  // namespace splyx::remap
