// Where a byte of the output came from, by its map: the place in a source that a message's
// place in the output stands for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remap/columns.h"
#include "remap/file_lines.h"
#include "remap/map_reader.h"

namespace splyx::remap {

/// A place in a source, as messages name places: line and column from 1, the column in the
/// unit of the messages.
struct origin {
  std::string_view source;
  std::int64_t line = 1;
  std::int64_t column = 1;
  /// The segment's name, where that text came from; empty when it has none.
  std::string_view chain;
  friend bool operator==(const origin&, const origin&) = default;
};

/// Finds origins in the map, reading the output and the sources as it needs their lines
/// for columns. A file that cannot be read has its columns counted as if each were one
/// byte and one UTF-16 unit, as they are for ASCII.
class origin_finder {
 public:
  /// `map_directory`: where the map is (empty for the working directory, else ending with a
  /// separator). The output ("file") and relative sources are read from there, or as
  /// written when nothing of the name is there. `unit`: how the messages count columns.
  origin_finder(const source_map& map, std::string map_directory, column_unit unit);

  /// An origin's source is named from the working folder (platform::name_from_folder): a
  /// map names its sources from its own folder.
  /// The origin of the character at `column` (from 1, in the messages' unit; the line's
  /// first without one) of line `line` (from 1) of the output. Nothing when no segment covers
  /// it, and for text that has no source.
  std::optional<origin> find(std::int64_t line, std::optional<std::int64_t> column);

 private:
  // A file's lines, read the first time that they are needed; null when it cannot be read.
  file_lines* lines_of(const std::string& name);
  // Line `number` (from 0) of the file `name`, or empty when it cannot be read.
  std::string_view line_of(const std::string& name, std::int64_t number);

  const source_map& map_;
  std::string map_directory_;
  column_unit unit_;
  // The map's sources as the messages name them: from the working folder.
  std::vector<std::optional<std::string>> shown_sources_;
  std::map<std::string, std::optional<file_lines>, std::less<>> files_;
};

}  // namespace splyx::remap
