// Vectors of bytes for the text searches, one type for each instruction set, and the choice
// among them: the one place that knows which vector instructions the build and the processor
// have.
//
// A vector kernel is written once, over a type `bytes` with these members:
//   size                    how many bytes a vector holds (16 or 32; up to 64)
//   load(at)                the `size` bytes at `at`, which need not be aligned
//   zero()                  all lanes zero
//   splat(c)                the byte c in every lane
//   v.equal_to(c)           0xff in each lane of v that holds the byte c, zero elsewhere
//   v.same_as(w)            0xff in each lane where v and w hold the same byte, zero elsewhere
//   v & w, v | w, v - w     lane by lane; the difference modulo 256
//   v.and_not(w)            the bits of v that w does not have
//   v.any()                 whether any lane is set, for lanes that are each zero or 0xff
//   v.mask()                bit i is the top bit of lane i
//   v.sum()                 the sum of the lanes, each read as 0 to 255
//   run_out_of_line<k>(...) k::run<bytes>(...) in a function of its own, compiled for the
//                           instructions of `bytes`
// It is a class with a member `template <typename bytes> static R run(...)`, and it runs
// with the widest vectors through run_with.
#pragma once

#include <utility>

#include "platform/byte_vectors_portable.h"

// Every x86-64 processor has SSE2; g++ and clang say so with __SSE2__, MSVC with _M_X64.
// g++ and clang compile AVX2 code into single functions of a build that does not assume it;
// MSVC has no such attribute, and keeps to SSE2.
#if defined(__SSE2__) || defined(_M_X64)
#include "platform/byte_vectors_sse2.h"
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include "platform/byte_vectors_avx2.h"
/// Defined where the build has an AVX2 form of the vector kernels.
#define SPLYX_HAS_AVX2_FORM 1
#endif
#endif

namespace splyx::platform {

#if defined(__SSE2__) || defined(_M_X64)
/// The vectors of the instructions that every processor the build runs on has.
using baseline_bytes = sse2_bytes;
#else
/// The vectors of the instructions that every processor the build runs on has.
using baseline_bytes = portable_bytes<16>;
#endif

#ifdef SPLYX_HAS_AVX2_FORM
/// The vectors that run_with takes for instruction_set::avx2.
using avx2_form_bytes = avx2_bytes;
#else
/// The vectors that run_with takes for instruction_set::avx2, which a build without an AVX2
/// form never asks for: the baseline's.
using avx2_form_bytes = baseline_bytes;
#endif

/// The instructions that a vector kernel runs with: those that the build assumes (SSE2 on
/// x86-64), or AVX2, which the processor is asked for at run time.
enum class instruction_set { baseline, avx2 };

/// The widest instruction_set that this build has a form for and this processor runs. The
/// processor is asked once.
instruction_set widest_instruction_set();

/// kernel::run<bytes>(arguments...) with the vectors of `set`, which must not be wider than
/// widest_instruction_set(). The AVX2 form is a call of a function of its own; the
/// baseline's may be inlined.
template <typename kernel, typename... arguments>
auto run_with(instruction_set set, arguments&&... args) {
  if (set == instruction_set::avx2)
    return avx2_form_bytes::run_out_of_line<kernel>(std::forward<arguments>(args)...);
  return kernel::template run<baseline_bytes>(std::forward<arguments>(args)...);
}

}  // namespace splyx::platform
