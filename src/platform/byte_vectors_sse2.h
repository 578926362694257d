// Byte vectors of SSE2, which every x86-64 processor has.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <utility>

#include "platform/inlining.h"

namespace splyx::platform {

/// Sixteen bytes in an SSE2 register, with the operations of the vector kernels
/// (byte_vectors.h).
struct sse2_bytes {
  /// How many bytes a vector holds.
  static constexpr std::size_t size = 16;

  /// The lanes, the first byte of memory in the lowest.
  __m128i value;

  /// The sixteen bytes at `at`, which need not be aligned.
  static sse2_bytes load(const char* at) {
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(at))};
  }
  /// All lanes zero.
  static sse2_bytes zero() { return {_mm_setzero_si128()}; }
  /// The byte `c` in every lane.
  static sse2_bytes splat(char c) { return {_mm_set1_epi8(c)}; }
  /// 0xff in each lane that holds `c`, zero in the others.
  sse2_bytes equal_to(char c) const { return {_mm_cmpeq_epi8(value, _mm_set1_epi8(c))}; }
  /// 0xff in each lane where both vectors hold the same byte, zero in the others.
  sse2_bytes same_as(const sse2_bytes& other) const { return {_mm_cmpeq_epi8(value, other.value)}; }
  /// The bits that both vectors have.
  sse2_bytes operator&(const sse2_bytes& other) const {
    return {_mm_and_si128(value, other.value)};
  }
  /// The bits of this vector that `other` does not have.
  sse2_bytes and_not(const sse2_bytes& other) const {
    return {_mm_andnot_si128(other.value, value)};
  }
  /// The bits that either vector has.
  sse2_bytes operator|(const sse2_bytes& other) const { return {_mm_or_si128(value, other.value)}; }
  /// Each lane less the other's, modulo 256.
  sse2_bytes operator-(const sse2_bytes& other) const { return {_mm_sub_epi8(value, other.value)}; }
  /// Whether any lane is set, for lanes that are each zero or 0xff: the top bits tell, in one
  /// instruction.
  bool any() const { return _mm_movemask_epi8(value) != 0; }
  /// Bit i is the top bit of lane i.
  std::uint64_t mask() const { return static_cast<std::uint32_t>(_mm_movemask_epi8(value)); }
  /// The sum of the lanes, each read as 0 to 255.
  std::uint64_t sum() const {
    // The sums of each half, at most 8 * 255, stand in the low 16 bits of its 64.
    __m128i halves = _mm_sad_epu8(value, _mm_setzero_si128());
    return static_cast<std::uint64_t>(_mm_cvtsi128_si32(halves)) +
           static_cast<std::uint64_t>(_mm_extract_epi16(halves, 4));
  }

  /// kernel::run<sse2_bytes>(arguments...), out of line, with everything it calls compiled
  /// into it.
  template <typename kernel, typename... arguments>
  SPLYX_OUT_OF_LINE SPLYX_FLATTEN static auto run_out_of_line(arguments&&... args) {
    return kernel::template run<sse2_bytes>(std::forward<arguments>(args)...);
  }
};

}  // namespace splyx::platform
