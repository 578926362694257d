// Columns of a line: as tools count them in their messages (in bytes, in characters or as a
// terminal shows them), and in UTF-16 code units of the line read as UTF-8, as a source map
// counts them (a byte that is not part of well-formed UTF-8 is one unit, and one character).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace splyx::remap {

/// How a tool counts the columns of its messages (--remap-columns).
enum class column_unit {
  /// Bytes, as clang, MSVC and most checkers of C count them.
  bytes,
  /// Characters (code points of UTF-8), as checkers written in Python or Haskell count them.
  characters,
  /// The columns that a terminal shows, as gcc counts them by default: a tab goes on to the
  /// next multiple of 8, an East Asian wide character takes 2, a combining mark none.
  display,
};

/// The columns that the character `code_point` takes on a terminal (0, 1 or 2), a tab apart.
int display_width(char32_t code_point);

/// The byte offset in `line` of the column `column` (from 0) counted in `unit`: the first byte
/// of the character that takes it (a tab, a wide character), or of the next character that
/// takes a column, passing over marks that take none. Past the line's end each column is one
/// byte more.
std::size_t byte_offset_of_column(std::string_view line, column_unit unit, std::int64_t column);

/// The column (from 0), counted in `unit`, of the byte `offset` bytes from the start of `line`:
/// the column of the character that holds it. Past the line's end each byte is one column more.
std::int64_t column_of_byte_offset(std::string_view line, column_unit unit, std::size_t offset);

/// A place in a line in UTF-16 units: the unit where the character that holds it begins,
/// and how many bytes into that character it is.
struct unit_place {
  std::int64_t unit = 0;
  std::size_t within = 0;
  friend bool operator==(const unit_place&, const unit_place&) = default;
};

/// Where the byte `offset` bytes from the start of `line` is in units. Past the line's end,
/// each byte counts as one unit more.
unit_place unit_place_of(std::string_view line, std::size_t offset);

/// The byte offset in `line` of `place`: the first byte of the character that begins at its
/// unit, `within` bytes into it when the character is that long. A unit within a character
/// (the second of a surrogate pair) is that character's first byte; past the line's end,
/// each unit counts as one byte more.
std::size_t byte_offset_of(std::string_view line, unit_place place);

}  // namespace splyx::remap
