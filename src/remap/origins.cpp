/*
 * Turns a line and column of the output into the place in a source that its text came from. A
 * lookup checks the line against the map, converts the message's column to the map's unit with the
 * output line's own text, takes the segment that covers it, and converts back with the source
 * line's text. Lines come through a cache of files that fills as lookups need them.
 */
#include "remap/origins.h"

#include <algorithm>

#include "base/keywords.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/path_syntax.h"
#include "remap/columns.h"

namespace splyx::remap {

origin_finder::origin_finder(const source_map& map, std::string map_directory, column_unit unit)
    : map_(map), map_directory_(std::move(map_directory)), unit_(unit) {
  for (const std::optional<std::string>& source : map_.sources) {
    // Kept at the same index as in the map, null sources included, so that a segment's source
    // number fits both lists. Origins hold views of these strings, so they must not outlive the
    // finder.
    shown_sources_.push_back(
        source ? std::optional(platform::name_from_folder(map_directory_, *source)) : std::nullopt);
  }
}

file_lines* origin_finder::lines_of(const std::string& name) {
  auto found = files_.find(name);
  if (found == files_.end()) {
    std::optional<file_lines> lines;
    // "-" is standard input, which the messages may be coming from.
    if (name != "-") {
      if (!platform::is_absolute_include_name(name) && !map_directory_.empty()) {
        lines = file_lines::index(map_directory_ + name);
      }
      if (!lines) lines = file_lines::index(name);
    }
    // A failed read is stored too, as null, so that the file is not tried again. A std::map does
    // not move its elements when others are added, so pointers handed out earlier stay good.
    found = files_.emplace(name, std::move(lines)).first;
  }
  return found->second ? &*found->second : nullptr;
}

std::string_view origin_finder::line_of(const std::string& name, std::int64_t number) {
  file_lines* lines = lines_of(name);
  if (lines == nullptr || number < 0) return {};
  return lines->line(static_cast<std::size_t>(number)).value_or(std::string_view());
}

std::optional<origin> origin_finder::find(std::int64_t line, std::optional<std::int64_t> column) {
  if (line < 1 || static_cast<std::uint64_t>(line - 1) >= map_.mappings.line_count()) {
    return std::nullopt;
  }
  std::int64_t column_offset = column ? *column - 1 : 0;
  if (column_offset < 0) return std::nullopt;
  std::string_view output_line = map_.file ? line_of(*map_.file, line - 1) : std::string_view();
  unit_place place =
      unit_place_of(output_line, byte_offset_of_column(output_line, unit_, column_offset));
  const segment* covering = map_.mappings.covering(static_cast<std::size_t>(line - 1), place.unit);
  if (covering == nullptr || !covering->source) return std::nullopt;
  const std::optional<std::string>& source =
      map_.sources[static_cast<std::size_t>(*covering->source)];
  if (!source) return std::nullopt;
  std::string_view source_line = line_of(*source, covering->source_line);
  unit_place from{covering->source_column, 0};
  std::size_t directive = byte_offset_of(source_line, from);
  // Every byte of a date comes from the first byte of its directive.
  bool date = source_line.substr(std::min(directive, source_line.size())).starts_with(date_keyword);
  // Take a segment at output column 5 that points to source column 3, both from 0: a message's
  // column 7 is offset 6, so the source column is 3 + (6 - 5) = 4, shown as 5.
  if (!date) from = {covering->source_column + (place.unit - covering->column), place.within};
  std::string_view chain;
  if (covering->name) chain = map_.names[static_cast<std::size_t>(*covering->name)];
  std::size_t source_offset = byte_offset_of(source_line, from);
  return origin{.source = *shown_sources_[static_cast<std::size_t>(*covering->source)],
                .line = covering->source_line + 1,
                .column = column_of_byte_offset(source_line, unit_, source_offset) + 1,
                .chain = chain};
}

}  // namespace splyx::remap
