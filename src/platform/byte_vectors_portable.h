// Byte vectors of any width in plain C++: the form where the processor has no vector
// instructions the build knows, and the reference that the other forms are tested against.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/inlining.h"

namespace splyx::platform {

/// `width` bytes with the operations of the vector kernels (byte_vectors.h), one lane at a
/// time.
template <std::size_t width>
struct portable_bytes {
  static_assert(width >= 1 && width <= 64, "a mask holds one bit for each lane");

  /// How many bytes a vector holds.
  static constexpr std::size_t size = width;

  /// The lanes, the first byte of memory first.
  std::array<std::uint8_t, width> lanes{};

  /// The `size` bytes at `at`, which need not be aligned.
  static portable_bytes load(const char* at) {
    portable_bytes loaded;
    std::memcpy(loaded.lanes.data(), at, width);
    return loaded;
  }
  /// All lanes zero.
  static portable_bytes zero() { return {}; }
  /// The byte `c` in every lane.
  static portable_bytes splat(char c) {
    portable_bytes result;
    result.lanes.fill(static_cast<std::uint8_t>(c));
    return result;
  }
  /// 0xff in each lane that holds `c`, zero in the others.
  portable_bytes equal_to(char c) const {
    portable_bytes result;
    for (std::size_t lane = 0; lane < width; ++lane)
      result.lanes[lane] = lanes[lane] == static_cast<std::uint8_t>(c) ? 0xff : 0;
    return result;
  }
  /// 0xff in each lane where both vectors hold the same byte, zero in the others.
  portable_bytes same_as(const portable_bytes& other) const {
    portable_bytes result;
    for (std::size_t lane = 0; lane < width; ++lane)
      result.lanes[lane] = lanes[lane] == other.lanes[lane] ? 0xff : 0;
    return result;
  }
  /// The bits that both vectors have.
  portable_bytes operator&(const portable_bytes& other) const {
    portable_bytes result;
    for (std::size_t lane = 0; lane < width; ++lane)
      result.lanes[lane] = lanes[lane] & other.lanes[lane];
    return result;
  }
  /// The bits of this vector that `other` does not have.
  portable_bytes and_not(const portable_bytes& other) const {
    portable_bytes result;
    for (std::size_t lane = 0; lane < width; ++lane)
      result.lanes[lane] = static_cast<std::uint8_t>(lanes[lane] & ~other.lanes[lane]);
    return result;
  }
  /// The bits that either vector has.
  portable_bytes operator|(const portable_bytes& other) const {
    portable_bytes result;
    for (std::size_t lane = 0; lane < width; ++lane)
      result.lanes[lane] = lanes[lane] | other.lanes[lane];
    return result;
  }
  /// Each lane less the other's, modulo 256: less a comparison's result counts its matches.
  portable_bytes operator-(const portable_bytes& other) const {
    portable_bytes result;
    for (std::size_t lane = 0; lane < width; ++lane)
      result.lanes[lane] = static_cast<std::uint8_t>(lanes[lane] - other.lanes[lane]);
    return result;
  }
  /// Whether any lane is set, for a vector whose lanes are each zero or 0xff (comparisons and
  /// their combinations).
  bool any() const {
    for (std::uint8_t lane : lanes) {
      if (lane != 0) return true;
    }
    return false;
  }
  /// Bit i is the top bit of lane i.
  std::uint64_t mask() const {
    std::uint64_t bits = 0;
    for (std::size_t lane = 0; lane < width; ++lane)
      bits |= std::uint64_t{lanes[lane]} >> 7 << lane;
    return bits;
  }
  /// The sum of the lanes, each read as 0 to 255.
  std::uint64_t sum() const {
    std::uint64_t total = 0;
    for (std::uint8_t lane : lanes)
      total += lane;
    return total;
  }

  /// kernel::run<portable_bytes>(arguments...), out of line.
  template <typename kernel, typename... arguments>
  SPLYX_OUT_OF_LINE static auto run_out_of_line(arguments&&... args) {
    return kernel::template run<portable_bytes>(std::forward<arguments>(args)...);
  }
};

}  // namespace splyx::platform
