#include "remap/columns.h"

#include "platform/unicode.h"

namespace splyx::remap {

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
      bool at_start = place.unit == unit && place.within < character.bytes;
      return at_start ? at + place.within : at;
    }
    at += character.bytes;
    unit = next;
  }
  return at + static_cast<std::size_t>(place.unit > unit ? place.unit - unit : 0);
}

}  // namespace splyx::remap
