// A source map as the remap reads it: the source map format, version 3 (ECMA-426).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remap/mappings.h"

namespace splyx::remap {

/// What the remap needs of a map. Everything else in it is passed over.
struct source_map {
  /// "file": the output's name, when the map gives one.
  std::optional<std::string> file;
  /// "sources", each with "sourceRoot" before it where the map has one; nothing for a null.
  std::vector<std::optional<std::string>> sources;
  /// "names".
  std::vector<std::string> names;
  mapping_table mappings;
};

/// Why a text is no source map that the remap can read, in words that follow "is not a
/// valid source map: ".
struct map_problem {
  std::string what;
};

/// Reads the map that `text` holds, after the line beginning with ")]}'" that the format lets
/// it begin with. Raises map_problem for text that is not JSON, a value
/// that is not an object, a "version" other than 3, an index map ("sections"), a missing or
/// malformed "mappings" or "sources", and a "file", "sourceRoot" or "names" of the wrong
/// kind.
source_map parse_source_map(std::string_view text);

}  // namespace splyx::remap
