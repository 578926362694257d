// The vector searches and counts of single bytes against the standard library's, in every
// form: the portable vectors of several widths and every instruction set that the processor
// runs; wherever the bytes stand in a vector and in memory.
#include "base/byte_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/byte_vectors.h"
#include "support/placed_text.h"

namespace splyx {
namespace {

using platform::instruction_set;
using splyx::testing::placed_text;

// The widest vector of a form here: the texts put what is searched for at every place of the
// first vectors of this size and in front of every end.
constexpr std::size_t widest_vector = 64;

// One form of a kernel with the signature `call`.
template <typename call>
struct kernel_form {
  std::string name;
  std::function<call> run;
};

// Every form of `kernel`: portable vectors of 16, 32 and 64 bytes, and the instruction sets
// that the processor runs, asked once.
template <typename kernel, typename call>
std::vector<kernel_form<call>> forms_of() {
  std::vector<kernel_form<call>> forms = {
      {"portable vectors of 16", kernel::template run<platform::portable_bytes<16>>},
      {"portable vectors of 32", kernel::template run<platform::portable_bytes<32>>},
      {"portable vectors of 64", kernel::template run<platform::portable_bytes<widest_vector>>},
      {"baseline", [](auto... args) {
         return platform::run_with<kernel>(instruction_set::baseline, args...);
       }}};
  if (platform::widest_instruction_set() == instruction_set::avx2) {
    forms.push_back({"AVX2", [](auto... args) {
                       return platform::run_with<kernel>(instruction_set::avx2, args...);
                     }});
  } else {
    std::cout << "This build or processor has no AVX2 form: it is not tested.\n";
  }
  return forms;
}

TEST(ByteSearchTest, FirstOfEitherIsTheFirstOfTheTwoBytesWhereverItStands) {
  const auto forms = forms_of<first_of_either_kernel, std::size_t(std::string_view, char, char)>();
  // Bytes one bit away from "%" or a line feed.
  constexpr char fillers[] = {'$', '\'', '\x05', '\xa5', '!', '\x0b', '\x8a', '\x0e', '\x02'};
  std::mt19937 random(7);
  for (std::size_t size = 0; size <= 3 * widest_vector + 3; ++size) {
    // Nothing to find, then the one or the other at each place, with the other anywhere after
    // it and bytes that differ from them by one bit around.
    for (std::size_t place = 0; place <= size; ++place) {
      for (char found : {'%', '\n'}) {
        std::string text(size, ' ');
        for (char& c : text)
          c = fillers[random() % std::size(fillers)];
        if (place < size) text[place] = found;
        if (place + 1 < size)
          text[place + 1 + random() % (size - place - 1)] = found == '%' ? '\n' : '%';
        const std::size_t expected = std::string_view(text).find_first_of("%\n");
        for (std::size_t offset : {0u, 1u, 31u}) {
          placed_text placed(text, offset);
          for (const auto& form : forms) {
            ASSERT_EQ(form.run(placed.text(), '%', '\n'), expected)
                << "size " << size << " place " << place << " offset " << offset << ", "
                << form.name;
          }
        }
      }
    }
  }
}

TEST(ByteSearchTest, SameBytesTellsADifferenceWhereverItStandsAndNothingPastTheEnd) {
  const auto forms = forms_of<same_bytes_kernel, bool(const char*, const char*, std::size_t)>();
  std::mt19937 random(13);
  for (std::size_t size = widest_vector; size <= 3 * widest_vector + 3; ++size) {
    // The sizes a form compares are its vectors' size and more. Placed at the ends of their
    // memory, so that a read past the end is one that the sanitizers see.
    std::string a(size, ' ');
    for (char& c : a)
      c = static_cast<char>(random());
    for (std::size_t place = 0; place <= size; ++place) {
      std::string other = a;
      // A difference of one bit, at the top of its lane or at the bottom, or none.
      if (place < size) other[place] = static_cast<char>(other[place] ^ (place % 2 ? 0x80 : 0x01));
      for (std::size_t offset : {0u, 1u, 31u}) {
        placed_text first(a, offset);
        placed_text second(other, 7 - offset % 8);
        for (const auto& form : forms) {
          ASSERT_EQ(form.run(first.text().data(), second.text().data(), size), place == size)
              << "size " << size << " place " << place << " offset " << offset << ", " << form.name;
        }
      }
    }
  }
}

TEST(ByteSearchTest, CountOfCountsEveryMatchAlsoWhenEveryLaneIsFull) {
  const auto forms = forms_of<count_of_kernel, std::size_t(std::string_view, char)>();
  std::mt19937 random(11);
  std::vector<std::string> texts;
  // Short texts at every length, of line feeds, bytes one bit away from them and 0xff, the
  // lane value of a match.
  constexpr char bytes[] = {'\n', '\n', '\x0b', '\x8a', '\xff', '\0', 'x'};
  for (std::size_t size = 0; size <= 3 * widest_vector + 3; ++size) {
    std::string text(size, ' ');
    for (char& c : text)
      c = bytes[random() % std::size(bytes)];
    texts.push_back(text);
  }
  // Line feeds alone, so that every lane counts as far as it can: past the 255 steps of 64
  // bytes after which the lanes are summed, and around the end of such a run.
  for (std::size_t size : {255u * 64u, 255u * 64u + 1u, 256u * 64u - 1u, 2u * 255u * 64u + 100u})
    texts.emplace_back(size, '\n');
  std::string mixed(3 * 255 * 64 + 17, 'x');
  for (char& c : mixed)
    c = random() % 5 == 0 ? 'x' : '\n';
  texts.push_back(mixed);
  for (const std::string& text : texts) {
    const auto expected = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    for (std::size_t offset : {0u, 1u, 31u}) {
      placed_text placed(text, offset);
      for (const auto& form : forms) {
        ASSERT_EQ(form.run(placed.text(), '\n'), expected)
            << "size " << text.size() << " offset " << offset << ", " << form.name;
      }
    }
  }
}

}  // namespace
}  // namespace splyx
