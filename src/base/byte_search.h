// Searches and counts of single bytes and the comparison of short stretches, written once over
// the byte vectors of platform/byte_vectors.h: for the short stretches of a directive's
// argument, the macro shortcut, the names of the macro table and the line feeds of a stream.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/byte_vectors.h"

namespace splyx {

/// The eight bytes at `at` as the machine loads them.
inline std::uint64_t load_word(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

/// The high bit of each byte of `word` that equals `c`: not zero exactly when one does, and on
/// a little-endian machine the lowest bit set marks the first such byte (those above it may
/// be wrong). A few instructions, for a word where a vector would cost a call.
inline std::uint64_t bytes_equal_to(std::uint64_t word, char c) {
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  const std::uint64_t difference = word ^ (ones * static_cast<unsigned char>(c));
  return (difference - ones) & ~difference & (ones << 7);
}

/// Bit i is set when byte i of the `bytes::size` at `at` is `c`.
template <typename bytes>
std::uint64_t places_of(const char* at, char c) {
  return bytes::load(at).equal_to(c).mask();
}

/// Bit i is set when byte i of the `bytes::size` at `at` is `a` or `b`.
template <typename bytes>
std::uint64_t places_of_either(const char* at, char a, char b) {
  bytes loaded = bytes::load(at);
  return (loaded.equal_to(a) | loaded.equal_to(b)).mask();
}

/// Whether the `size` bytes at `a` are those at `b`, for a `size` of at least bytes::size: a
/// vector at a time, the last one read again where it overlaps the one before, so that no
/// byte past the end of either is read. A name of up to two vectors takes two comparisons and
/// no branch.
template <typename bytes>
bool same_bytes(const char* a, const char* b, std::size_t size) {
  bytes same = bytes::load(a).same_as(bytes::load(b));
  for (std::size_t at = bytes::size; at + bytes::size < size; at += bytes::size)
    same = same & bytes::load(a + at).same_as(bytes::load(b + at));
  const std::size_t last = size - bytes::size;
  same = same & bytes::load(a + last).same_as(bytes::load(b + last));
  constexpr std::uint64_t every_lane = ~std::uint64_t{0} >> (64 - bytes::size);
  return same.mask() == every_lane;
}

/// The index of the first `a` or `b` in `text`, or npos. A vector at a time: what is looked
/// for mostly stands in the first one.
template <typename bytes>
std::size_t first_of_either(std::string_view text, char a, char b) {
  const char* data = text.data();
  std::size_t at = 0;
  for (; at + bytes::size <= text.size(); at += bytes::size) {
    std::uint64_t found = places_of_either<bytes>(data + at, a, b);
    if (found != 0) return at + static_cast<std::size_t>(std::countr_zero(found));
  }
  for (; at < text.size(); ++at) {
    if (data[at] == a || data[at] == b) return at;
  }
  return std::string_view::npos;
}

/// One vector of zeros for each of `part`.
template <typename bytes, std::size_t... part>
std::array<bytes, sizeof...(part)> zero_lanes(std::index_sequence<part...>) {
  return {(static_cast<void>(part), bytes::zero())...};
}

/// Adds to each lane of `lanes` whether the byte at its place of the vectors `part` at `at` is
/// `c`.
template <typename bytes, std::size_t... part>
void add_matches(std::array<bytes, sizeof...(part)>& lanes, const char* at, char c,
                 std::index_sequence<part...>) {
  // A match is 0xff, -1 in its lane: subtracting it counts one.
  ((lanes[part] = lanes[part] - bytes::load(at + part * bytes::size).equal_to(c)), ...);
}

/// How many bytes of `text` are `c`. A pipe's every byte may pass here, so it must keep up
/// with the reads: 64 bytes a step, each lane counting its matches for up to 255 steps before
/// the lanes are summed.
template <typename bytes>
std::size_t count_of(std::string_view text, char c) {
  constexpr std::size_t step = 64;
  constexpr std::size_t most_steps = 255;
  constexpr std::size_t vectors = step / bytes::size;
  static_assert(step % bytes::size == 0);
  const char* at = text.data();
  const char* const end = at + text.size();
  std::size_t count = 0;
  while (static_cast<std::size_t>(end - at) >= step) {
    std::size_t steps = std::min(static_cast<std::size_t>(end - at) / step, most_steps);
    std::array<bytes, vectors> lanes = zero_lanes<bytes>(std::make_index_sequence<vectors>{});
    for (std::size_t index = 0; index < steps; ++index, at += step) {
      add_matches(lanes, at, c, std::make_index_sequence<vectors>{});
    }
    for (const bytes& counted : lanes)
      count += counted.sum();
  }
  return count + static_cast<std::size_t>(std::count(at, end, c));
}

/// first_of_either as a kernel for platform::run_with.
struct first_of_either_kernel {
  /// See first_of_either.
  template <typename bytes>
  static std::size_t run(std::string_view text, char a, char b) {
    return first_of_either<bytes>(text, a, b);
  }
};

/// same_bytes as a kernel for platform::run_with.
struct same_bytes_kernel {
  /// See same_bytes.
  template <typename bytes>
  static bool run(const char* a, const char* b, std::size_t size) {
    return same_bytes<bytes>(a, b, size);
  }
};

/// count_of as a kernel for platform::run_with.
struct count_of_kernel {
  /// See count_of.
  template <typename bytes>
  static std::size_t run(std::string_view text, char c) {
    return count_of<bytes>(text, c);
  }
};

}  // namespace splyx
