// The byte vectors of each instruction set that the processor runs against the portable ones
// of the same width, operation by operation, on lanes that tell the operations' edges: the
// top bit of each lane and of the top lane, 0 and 0xff, differences that wrap.
#include "platform/byte_vectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <random>
#include <utility>
#include <vector>

namespace splyx::platform {
namespace {

// What each operation gives on the vectors loaded from `a` and `b`, compared with `c`.
template <typename bytes>
std::vector<std::uint64_t> operation_results(const char* a, const char* b, char c) {
  const bytes first = bytes::load(a);
  const bytes second = bytes::load(b);
  const bytes first_equal = first.equal_to(c);
  const bytes second_equal = second.equal_to(c);
  return {first.mask(),
          first_equal.mask(),
          (first_equal & second_equal).mask(),
          (first_equal | second_equal).mask(),
          first_equal.any(),
          (first_equal & second_equal).any(),
          (first & second).mask(),
          (first | second).mask(),
          first.and_not(second).mask(),
          first_equal.and_not(second_equal).mask(),
          (first - second).mask(),
          (first - second).sum(),
          (bytes::zero() - first_equal).sum(),
          first.sum(),
          first.same_as(second).mask(),
          first.same_as(first).mask(),
          (first_equal.same_as(second_equal) & first_equal).mask(),
          bytes::zero().mask(),
          bytes::zero().any(),
          bytes::zero().sum()};
}

// The results of `bytes` and of the portable vectors of its width, as a kernel.
struct results_and_reference {
  template <typename bytes>
  static std::pair<std::vector<std::uint64_t>, std::vector<std::uint64_t>> run(const char* a,
                                                                               const char* b,
                                                                               char c) {
    return {operation_results<bytes>(a, b, c),
            operation_results<portable_bytes<bytes::size>>(a, b, c)};
  }
};

TEST(ByteVectorsTest, EveryInstructionSetGivesWhatThePortableVectorsGive) {
  std::vector<instruction_set> sets = {instruction_set::baseline};
  if (widest_instruction_set() == instruction_set::avx2) {
    sets.push_back(instruction_set::avx2);
  } else {
    std::cout << "This build or processor has no AVX2 form: it is not tested.\n";
  }
  constexpr char lanes[] = {'\0', '\x01', '\x7f', '\x80', '\x81', '\xfe', '\xff', '%', '%', '%'};
  std::mt19937 random(5);
  for (int round = 0; round < 2000; ++round) {
    char a[64];
    char b[64];
    for (char& c : a)
      c = lanes[random() % std::size(lanes)];
    for (char& c : b)
      c = lanes[random() % std::size(lanes)];
    // Now and then one lane alone, so that each lane's bit shows on its own.
    if (round % 4 == 0) {
      std::fill(std::begin(a), std::end(a), 'x');
      a[random() % 64] = '%';
    }
    for (instruction_set set : sets) {
      auto [results, reference] = run_with<results_and_reference>(set, a, b, '%');
      ASSERT_EQ(results, reference) << "round " << round << " set " << static_cast<int>(set);
    }
  }
}

}  // namespace
}  // namespace splyx::platform
