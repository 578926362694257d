/*
 * Converts between byte offsets in a line and its columns or UTF-16 units, in both directions.
 * Except for byte columns, which need no look at the text, each conversion walks the line from its
 * start, one character at a time, moving a byte position and a running count together. Past the
 * end the two go on one for one, so an offset there converts back to itself.
 */
#include "remap/columns.h"

#include <algorithm>
#include <iterator>

#include "platform/unicode.h"
#include "remap/display_widths.h"

namespace splyx::remap {

namespace {

// gcc's default tab stop (-ftabstop).
constexpr std::int64_t tab_stop = 8;

// The columns, counted in `unit`, that `character` takes when it begins at column `column`.
std::int64_t columns_of(const platform::utf8_character& character, column_unit unit,
                        std::int64_t column) {
  switch (unit) {
    case column_unit::bytes:
      return static_cast<std::int64_t>(character.bytes);
    case column_unit::characters:
      return 1;
    case column_unit::display:
      // A tab's width depends on where it starts: from column 1 it takes 8 - 1 % 8 = 7, from
      // column 8 all 8, never 0.
      if (character.code_point == '\t') return tab_stop - column % tab_stop;
      return display_width(character.code_point);
  }
  return 1;
}

}  // namespace

int display_width(char32_t code_point) {
  // Nearly every character of text is below the first range.
  if (code_point < display_width_ranges[0].first) return 1;
  const width_range* end = std::end(display_width_ranges);
  const width_range* range =
      std::upper_bound(std::begin(display_width_ranges), end, code_point,
                       [](char32_t value, const width_range& r) { return value < r.first; });
  // upper_bound gives the first range that begins above the code point, so in a table sorted by
  // `first` the one before it is the only candidate. The early return ensures there is one to step
  // back to.
  --range;
  return code_point <= range->last ? range->columns : 1;
}

std::size_t byte_offset_of_column(std::string_view line, column_unit unit, std::int64_t column) {
  if (unit == column_unit::bytes) return static_cast<std::size_t>(column);
  std::int64_t at_column = 0;
  std::size_t at = 0;
  while (at < line.size()) {
    platform::utf8_character character = platform::utf8_character_at(line, at);
    std::int64_t next = at_column + columns_of(character, unit, at_column);
    // A mark of width 0 leaves `next` equal to `at_column`, so it can't match here and is passed
    // over.
    if (column < next) return at;
    at += character.bytes;
    at_column = next;
  }
  return at + static_cast<std::size_t>(column > at_column ? column - at_column : 0);
}

std::int64_t column_of_byte_offset(std::string_view line, column_unit unit, std::size_t offset) {
  if (unit == column_unit::bytes) return static_cast<std::int64_t>(offset);
  std::int64_t column = 0;
  std::size_t at = 0;
  while (at < line.size()) {
    platform::utf8_character character = platform::utf8_character_at(line, at);
    // A byte within a character is the character's.
    if (offset < at + character.bytes) return column;
    column += columns_of(character, unit, column);
    at += character.bytes;
  }
  // The loop has returned for any smaller offset, so `offset - at` can't wrap below zero.
  return column + static_cast<std::int64_t>(offset - at);
}

unit_place unit_place_of(std::string_view line, std::size_t offset) {
  std::int64_t unit = 0;
  std::size_t at = 0;
  while (at < line.size()) {
    platform::utf8_character character = platform::utf8_character_at(line, at);
    if (offset < at + character.bytes) return {unit, offset - at};
    at += character.bytes;
    unit += static_cast<std::int64_t>(character.units);
  }
  return {unit + static_cast<std::int64_t>(offset - at), 0};
}

std::size_t byte_offset_of(std::string_view line, unit_place place) {
  std::int64_t unit = 0;
  std::size_t at = 0;
  while (at < line.size()) {
    platform::utf8_character character = platform::utf8_character_at(line, at);
    std::int64_t next = unit + static_cast<std::int64_t>(character.units);
    if (place.unit < next) {
      // With a surrogate pair at units 7 and 8, the place {8, 0} is not at the start and gives the
      // pair's first byte, whatever `within` says.
      bool at_start = place.unit == unit && place.within < character.bytes;
      return at_start ? at + place.within : at;
    }
    at += character.bytes;
    unit = next;
  }
  return at + static_cast<std::size_t>(place.unit > unit ? place.unit - unit : 0);
}

}  // namespace splyx::remap
