// The "mappings" of a source map (the source map format, version 3, ECMA-426): Base64 VLQ
// segments, ";" between generated lines and "," between the segments of a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace splyx::remap {

/// One segment, its relative fields added up: where in the output it begins and, when it
/// has a source, where that text comes from. Lines and columns count from 0; columns are
/// UTF-16 code units.
struct segment {
  std::int64_t column = 0;
  /// An index into "sources", or nothing for text that has no source file.
  std::optional<std::int64_t> source;
  std::int64_t source_line = 0;
  std::int64_t source_column = 0;
  /// An index into "names", or nothing.
  std::optional<std::int64_t> name;
  friend bool operator==(const segment&, const segment&) = default;
};

/// A problem in "mappings": what it is, and the generated line (from 0) and the segment of
/// that line (from 0) where it is.
struct mappings_error {
  std::string what;
  std::size_t line = 0;
  std::size_t segment = 0;
};

/// The segments of every generated line, each line's in the order of their columns.
class mapping_table {
 public:
  /// Decodes `mappings`, whose segments may index `sources` sources and `names` names.
  /// Raises mappings_error for a character outside Base64, a value cut off at the end of a
  /// segment, one too large, a segment of 2, 3 or more than 5 fields, an index out of range
  /// or a negative line or column.
  static mapping_table decode(std::string_view mappings, std::size_t sources, std::size_t names);

  /// The number of generated lines that "mappings" has (each ";" begins one).
  std::size_t line_count() const { return line_starts_.size() - 1; }
  /// The segments of generated line `line` (from 0), in the order of their columns.
  std::span<const segment> line(std::size_t line) const;
  /// The segment that covers `column` (UTF-16 units from 0) of generated line `line`: the
  /// last that begins at or before it. Nothing when the line is past the last or has no
  /// segment that early.
  const segment* covering(std::size_t line, std::int64_t column) const;

 private:
  std::vector<segment> segments_;
  // Where each line's segments begin in segments_, and one more for the end of the last.
  std::vector<std::size_t> line_starts_{0};
};

}  // namespace splyx::remap
