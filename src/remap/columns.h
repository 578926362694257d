// Columns of a line two ways: in bytes, as tools count them in their messages, and in UTF-16
// code units of the line read as UTF-8, as a source map counts them (a byte that is not part
// of well-formed UTF-8 is one unit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace splyx::remap {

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
