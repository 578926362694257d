// Byte vectors of AVX2, for processors that have it: the build assumes only SSE2, so only
// the functions here and the kernels they run are compiled for AVX2.
//
// Why functions marked for AVX2 and not a file compiled with -mavx2: every inline function
// that such a file uses from a header (of the standard library or of splyx) would be emitted
// there compiled for AVX2 too, under the same name as in every other file, and the linker
// keeps one copy for the whole program; if it kept that one, the program would fault on a
// processor without AVX2 wherever it called it. A target attribute covers only the function
// it marks: its callees are compiled as the build assumes, and only the copies of them that
// the compiler inlines into it are compiled for AVX2.
//
// run_out_of_line is the one way into AVX2 code, and it flattens the kernel into itself: a
// function template takes no target from its caller, so the kernel's own functions,
// instantiated for avx2_bytes, are functions for SSE2 that the optimizer copies into it.
// Unoptimized, they stay apart, and an SSE2 function then calls the AVX2 operations and
// receives their vectors; the two would pass a 32-byte vector differently (in a register
// with AVX, in memory without), so avx2_bytes is never passed in a register: its copy is the
// class's own, which makes every call pass it through memory, and its vector is unaligned,
// so that memory needs no 32-byte alignment (which the stack of 64-bit Windows does not
// keep). Optimized, all of it is one function, and none of this costs an instruction.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <utility>

#include "platform/inlining.h"

/// Marks a function as compiled for AVX2.
#define SPLYX_AVX2 __attribute__((target("avx2")))

namespace splyx::platform {

/// Thirty-two bytes in an AVX2 register, with the operations of the vector kernels
/// (byte_vectors.h). Only for a processor that has AVX2.
struct avx2_bytes {
  /// How many bytes a vector holds.
  static constexpr std::size_t size = 32;

  /// The lanes, the first byte of memory in the lowest.
  __m256i_u value;

  /// A copy of `other`; the class's own, so that no call passes the vector in a register.
  SPLYX_AVX2 avx2_bytes(const avx2_bytes& other) : value(other.value) {}
  /// Takes the lanes of `other`.
  avx2_bytes& operator=(const avx2_bytes& other) = default;

  /// The 32 bytes at `at`, which need not be aligned.
  SPLYX_AVX2 static avx2_bytes load(const char* at) {
    return avx2_bytes(_mm256_loadu_si256(reinterpret_cast<const __m256i_u*>(at)));
  }
  /// All lanes zero.
  SPLYX_AVX2 static avx2_bytes zero() { return avx2_bytes(_mm256_setzero_si256()); }
  /// The byte `c` in every lane.
  SPLYX_AVX2 static avx2_bytes splat(char c) { return avx2_bytes(_mm256_set1_epi8(c)); }
  /// 0xff in each lane that holds `c`, zero in the others.
  SPLYX_AVX2 avx2_bytes equal_to(char c) const {
    return avx2_bytes(_mm256_cmpeq_epi8(value, _mm256_set1_epi8(c)));
  }
  /// 0xff in each lane where both vectors hold the same byte, zero in the others.
  SPLYX_AVX2 avx2_bytes same_as(const avx2_bytes& other) const {
    return avx2_bytes(_mm256_cmpeq_epi8(value, other.value));
  }
  /// The bits that both vectors have.
  SPLYX_AVX2 avx2_bytes operator&(const avx2_bytes& other) const {
    return avx2_bytes(_mm256_and_si256(value, other.value));
  }
  /// The bits of this vector that `other` does not have.
  SPLYX_AVX2 avx2_bytes and_not(const avx2_bytes& other) const {
    return avx2_bytes(_mm256_andnot_si256(other.value, value));
  }
  /// The bits that either vector has.
  SPLYX_AVX2 avx2_bytes operator|(const avx2_bytes& other) const {
    return avx2_bytes(_mm256_or_si256(value, other.value));
  }
  /// Each lane less the other's, modulo 256.
  SPLYX_AVX2 avx2_bytes operator-(const avx2_bytes& other) const {
    return avx2_bytes(_mm256_sub_epi8(value, other.value));
  }
  /// Whether any lane is set, for lanes that are each zero or 0xff. One test of all bits and
  /// its branch: the mask and a comparison would cost one instruction more.
  SPLYX_AVX2 bool any() const { return _mm256_testz_si256(value, value) == 0; }
  /// Bit i is the top bit of lane i.
  SPLYX_AVX2 std::uint64_t mask() const {
    // Through 32 bits unsigned: the top lane's bit is the sign of the int it comes in.
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(value));
  }
  /// The sum of the lanes, each read as 0 to 255.
  SPLYX_AVX2 std::uint64_t sum() const {
    // Four sums of eight lanes, at most 8 * 255 each; two of them together fit in 16 bits.
    __m256i quarters = _mm256_sad_epu8(value, _mm256_setzero_si256());
    __m128i halves =
        _mm_add_epi64(_mm256_castsi256_si128(quarters), _mm256_extracti128_si256(quarters, 1));
    return static_cast<std::uint64_t>(_mm_cvtsi128_si32(halves)) +
           static_cast<std::uint64_t>(_mm_extract_epi16(halves, 4));
  }

  /// kernel::run<avx2_bytes>(arguments...), out of line, compiled for AVX2 with everything it
  /// calls compiled into it.
  template <typename kernel, typename... arguments>
  SPLYX_AVX2 SPLYX_OUT_OF_LINE SPLYX_FLATTEN static auto run_out_of_line(arguments&&... args) {
    return kernel::template run<avx2_bytes>(std::forward<arguments>(args)...);
  }

 private:
  // Only for the operations here, which take the vector in a register of the same kind.
  SPLYX_AVX2 explicit avx2_bytes(__m256i lanes) : value(lanes) {}
};

}  // namespace splyx::platform

#undef SPLYX_AVX2
