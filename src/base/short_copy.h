// Copies of a few bytes, made with a few loads and stores rather than a call.
#pragma once

#include <cstddef>
#include <cstring>

namespace splyx {

/// The longest piece that copy_short copies.
inline constexpr std::size_t short_piece = 32;

/// Copies `size` bytes from `from` to `to`, through a copy of its own so that the two may
/// overlap.
template <std::size_t size>
void copy_fixed(char* to, const char* from) {
  char bytes[size];
  std::memcpy(bytes, from, size);
  std::memcpy(to, bytes, size);
}

/// Copies `size` bytes, 1 to short_piece, as two copies that may overlap.
inline void copy_short(char* to, const char* from, std::size_t size) {
  if (size >= 16) {
    copy_fixed<16>(to, from);
    copy_fixed<16>(to + size - 16, from + size - 16);
  } else if (size >= 8) {
    copy_fixed<8>(to, from);
    copy_fixed<8>(to + size - 8, from + size - 8);
  } else if (size >= 4) {
    copy_fixed<4>(to, from);
    copy_fixed<4>(to + size - 4, from + size - 4);
  } else {
    to[0] = from[0];
    to[size / 2] = from[size / 2];
    to[size - 1] = from[size - 1];
  }
}

}  // namespace splyx
