#include "text/near_miss.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/byte_vectors.h"
#include "text/keyword_search.h"

namespace splyx {

namespace {

// The letters of the include keyword, and the byte that ends it.
constexpr std::string_view include_word = "include";
constexpr std::size_t longest_word = include_word.size() + 1;

bool is_letter(char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

char folded(char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

// Whether `word`, folded to lower case, is one change, omission, addition or swap of two
// neighbours away from `target`, or is `target` itself.
bool within_one_slip(std::string_view word, std::string_view target) {
  std::array<char, longest_word> letters{};
  std::transform(word.begin(), word.end(), letters.begin(), folded);
  std::string_view low(letters.data(), word.size());
  if (low.size() == target.size()) {
    std::size_t first = 0;
    while (first < low.size() && low[first] == target[first])
      ++first;
    if (first == low.size()) return true;
    std::size_t last = low.size() - 1;
    while (low[last] == target[last])
      --last;
    if (first == last) return true;
    return last == first + 1 && low[first] == target[last] && low[last] == target[first];
  }
  std::string_view longer = low.size() > target.size() ? low : target;
  std::string_view shorter = low.size() > target.size() ? target : low;
  if (longer.size() != shorter.size() + 1) return false;
  std::size_t first = 0;
  while (first < shorter.size() && longer[first] == shorter[first])
    ++first;
  return longer.substr(first + 1) == shorter.substr(first);
}

// The places that may begin a near miss, for the vector judgement: a "%" and after it an "i"
// or an "n" in either case, first or second (every slip of "include" keeps one of them
// there: "%nclude", "%xnclude", "%xinclude", "%niclude"), unless a "%" follows a word of the
// keyword's length ("%INCLUDE%" is a variable of batch files); or a "," second or third.
// Everything it lets through is judged whole by near_miss_at; in text full of "%" (formats,
// percentages), it lets through next to nothing.
template <typename bytes>
bytes candidates_at(const char* at) {
  const bytes lower_case = bytes::splat(0x20);
  const bytes second = bytes::load(at + 1) | lower_case;
  const bytes third_as_is = bytes::load(at + 2);
  const bytes third = third_as_is | lower_case;
  const bytes word =
      second.equal_to('i') | second.equal_to('n') | third.equal_to('i') | third.equal_to('n');
  const bytes variable = bytes::load(at + include_word.size() + 1).equal_to('%') &
                         bytes::load(at + include_word.size()).equal_to(' ').equal_to(0);
  const bytes list = third_as_is.equal_to(',') | bytes::load(at + 3).equal_to(',');
  return bytes::load(at).equal_to('%') & ((word & variable.equal_to(0)) | list);
}

constexpr std::size_t block = keyword_search::default_block;
// How far past a place candidates_at reads.
constexpr std::size_t read_ahead = include_word.size() + 1;

// The places of the blocks from `from` before `stop` that may begin a near miss, as a kernel.
struct candidates_kernel {
  // The first block at or after `from` with a candidate, its bits in `places`; `stop` (or
  // past it) when none has one.
  template <typename bytes>
  static std::size_t run(const char* data, std::size_t from, std::size_t stop,
                         std::uint64_t& places) {
    for (; from < stop; from += block) {
      std::uint64_t found = 0;
      for (std::size_t part = 0; part < block; part += bytes::size)
        found |= candidates_at<bytes>(data + from + part).mask() << part;
      if (found != 0) {
        places = found;
        return from;
      }
    }
    places = 0;
    return from;
  }
};

}  // namespace

near_miss near_miss_at(std::string_view text, std::size_t at) {
  std::size_t end = at + 1;
  while (end < text.size() && end - at - 1 <= longest_word && is_letter(text[end]))
    ++end;
  std::size_t size = end - at - 1;
  if (size == 0 || size > longest_word || end == text.size()) return near_miss::none;
  std::string_view word = text.substr(at + 1, size);
  char after = text[end];
  if (after == ',') {
    if (word == "m") return near_miss::invoke;
    if (size == 2 && folded(word[0]) == 'd' && folded(word[1]) == 'm' && word != "DM")
      return near_miss::define;
    return near_miss::none;
  }
  if (after == '%') return near_miss::none;
  if (after == ' ') {
    return word != include_word && within_one_slip(word, include_word) ? near_miss::include
                                                                       : near_miss::none;
  }
  // The keyword's letters, in any case, with some other byte where its space stands.
  if (size == include_word.size() && within_one_slip(word, include_word) &&
      std::equal(word.begin(), word.end(), include_word.begin(),
                 [](char a, char b) { return folded(a) == b; })) {
    return near_miss::include;
  }
  return near_miss::none;
}

std::size_t next_near_miss(std::string_view text, std::size_t from, std::size_t to,
                           near_miss& kind) {
  const char* data = text.data();
  // The blocks whose read-ahead the text holds.
  std::size_t stop = text.size() >= block + read_ahead ? text.size() - block - read_ahead + 1 : 0;
  stop = std::min(stop, to);
  const platform::instruction_set set = platform::widest_instruction_set();
  while (from < stop) {
    std::uint64_t places = 0;
    std::size_t start = platform::run_with<candidates_kernel>(set, data, from, stop, places);
    if (places == 0) {
      from = start;
      break;
    }
    for (; places != 0; places &= places - 1) {
      std::size_t place = start + static_cast<std::size_t>(std::countr_zero(places));
      if (place >= to) return std::string_view::npos;
      kind = near_miss_at(text, place);
      if (kind != near_miss::none) return place;
    }
    from = start + block;
  }
  for (; from < to; ++from) {
    const void* found = std::memchr(data + from, '%', to - from);
    if (found == nullptr) break;
    from = static_cast<std::size_t>(static_cast<const char*>(found) - data);
    kind = near_miss_at(text, from);
    if (kind != near_miss::none) return from;
  }
  return std::string_view::npos;
}

std::size_t start_of_cut_near_miss(std::string_view text, std::size_t from) {
  std::size_t at = std::max(from, text.size() - std::min(text.size(), longest_near_miss - 1));
  for (; at < text.size(); ++at) {
    if (text[at] != '%') continue;
    if (std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at) + 1, text.end(), is_letter))
      return at;
  }
  return text.size();
}

std::string_view near_miss_words(near_miss kind) {
  switch (kind) {
    case near_miss::include:
      return "looks like %include but is written as text";
    case near_miss::define:
      return "looks like %DM, but is written as text";
    case near_miss::invoke:
      return "looks like %M, but is written as text";
    case near_miss::none:
      break;
  }
  return "";
}

}  // namespace splyx
