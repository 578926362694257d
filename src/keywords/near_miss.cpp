#include "keywords/near_miss.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "keywords/keyword_search.h"
#include "platform/byte_vectors.h"

namespace splyx {

namespace {

using keyword_search::keyword_start;

constexpr bool is_letter(char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

constexpr char folded(char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

// Whether `word` and `other` hold the same letters, each in whatever case.
constexpr bool same_in_any_case(std::string_view word, std::string_view other) {
  return word.size() == other.size() &&
         std::equal(word.begin(), word.end(), other.begin(),
                    [](char a, char b) { return folded(a) == folded(b); });
}

// The letters of the include keyword in lower case, as its near misses are compared in any
// case, and the byte that ends the keyword.
constexpr auto include_letters = [] {
  std::array<char, letters_of(include_keyword).size()> letters{};
  std::transform(letters_of(include_keyword).begin(), letters_of(include_keyword).end(),
                 letters.begin(), folded);
  return letters;
}();
constexpr std::string_view include_word(include_letters.data(), include_letters.size());
constexpr char include_end = include_keyword.back();
// The longest word that a near miss of it has: its letters and one added.
constexpr std::size_t longest_word = include_word.size() + 1;

// A keyword whose one near miss is its letters in another case, before the byte that ends it.
struct case_slip {
  std::string_view letters;
  char end;

  // How far from the "%" the byte that ends the keyword stands.
  constexpr std::size_t end_offset() const { return 1 + letters.size(); }
};
constexpr case_slip define_slip{letters_of(define_keyword), define_keyword.back()};
constexpr case_slip invoke_slip{letters_of(invoke_keyword), invoke_keyword.back()};

// What the judgement takes for granted of the keywords: it reads words of letters only, at
// most longest_word of them; the vector one looks for the include keyword's first two letters
// in either case by folding bytes to lower case; and the byte after a word tells the keywords
// apart, a "%" there making a variable of batch files of the word.
constexpr bool judged_as_a_word(const case_slip& slip) {
  return !slip.letters.empty() && slip.letters.size() <= longest_word &&
         std::all_of(slip.letters.begin(), slip.letters.end(), is_letter) && !is_letter(slip.end) &&
         slip.end != '%' && slip.end != include_end;
}
static_assert(judged_as_a_word(define_slip) && judged_as_a_word(invoke_slip));
static_assert(include_word.size() >= 2 &&
              std::all_of(include_word.begin(), include_word.end(), is_letter));
static_assert(!is_letter(include_end) && include_end != '%');
static_assert(longest_near_miss == 1 + longest_word + 1);

// Whether `word`, folded to lower case, is one change, omission, addition or swap of two
// neighbours away from `target`, or is `target` itself. A word longer than longest_word is
// none.
bool within_one_slip(std::string_view word, std::string_view target) {
  std::array<char, longest_word> letters{};
  if (word.size() > letters.size()) return false;
  // Over the whole array, whatever the word's length: a copy of the word's length alone makes
  // g++ 12 warn of a write past the array, for some lengths of the keyword.
  for (std::size_t at = 0; at < letters.size(); ++at)
    letters[at] = at < word.size() ? folded(word[at]) : '\0';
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

// The places that may begin a near miss, for the vector judgement: a "%" and after it the
// first or the second letter of the include keyword in either case, first or second (every
// slip keeps one of them there: "%nclude", "%xnclude", "%xinclude", "%niclude"), unless a "%"
// follows a word of the keyword's length ("%INCLUDE%" is a variable of batch files); or the
// byte that ends the define or the invoke keyword where it stands in that keyword. Everything it
// lets through is judged whole by near_miss_at; in text full of "%" (formats, percentages), it lets
// through next to nothing.
template <typename bytes>
bytes candidates_at(const char* at) {
  const bytes lower_case = bytes::splat(0x20);
  const bytes second = bytes::load(at + 1) | lower_case;
  const bytes third = bytes::load(at + 2) | lower_case;
  const bytes word = second.equal_to(include_word[0]) | second.equal_to(include_word[1]) |
                     third.equal_to(include_word[0]) | third.equal_to(include_word[1]);
  const bytes variable = bytes::load(at + include_word.size() + 1).equal_to('%') &
                         bytes::load(at + include_word.size()).equal_to(include_end).equal_to(0);
  const bytes slip = bytes::load(at + define_slip.end_offset()).equal_to(define_slip.end) |
                     bytes::load(at + invoke_slip.end_offset()).equal_to(invoke_slip.end);
  return bytes::load(at).equal_to(keyword_start) & ((word & variable.equal_to(0)) | slip);
}

constexpr std::size_t block = keyword_search::default_block;
// How far past a place candidates_at reads.
constexpr std::size_t read_ahead =
    std::max({include_word.size() + 1, define_slip.end_offset(), invoke_slip.end_offset()});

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

// Whether `word`, the letters after a "%", and the byte `after` them are the near miss of
// `slip`.
constexpr bool is_near_miss_of(const case_slip& slip, std::string_view word, char after) {
  return after == slip.end && same_in_any_case(word, slip.letters) && word != slip.letters;
}

// The near miss that `word`, the letters after a "%", and the byte `after` them are.
near_miss near_miss_of(std::string_view word, char after) {
  if (is_near_miss_of(define_slip, word, after)) return near_miss::define;
  if (is_near_miss_of(invoke_slip, word, after)) return near_miss::invoke;
  // Before the end of one of those, a word is a near miss of no other keyword; before a "%",
  // it is a variable.
  if (after == define_slip.end || after == invoke_slip.end || after == '%') return near_miss::none;
  if (after == include_end) {
    return word != letters_of(include_keyword) && within_one_slip(word, include_word)
               ? near_miss::include
               : near_miss::none;
  }
  // The keyword's letters, in any case, with some other byte where its end stands.
  return same_in_any_case(word, include_word) ? near_miss::include : near_miss::none;
}

// What a warning says of a near miss, before and after the name of the keyword it is near.
constexpr std::string_view warning_before = "looks like ";
constexpr std::string_view warning_after = " but is written as text";

// The words of the warning of a near miss of `keyword`, put together when the program is
// compiled so that a warning costs no allocation: a file may hold thousands of near misses.
template <const std::string_view& keyword>
constexpr auto warning_bytes = [] {
  constexpr std::string_view name = named_in_messages(keyword);
  std::array<char, warning_before.size() + name.size() + warning_after.size()> words{};
  auto next = std::copy(warning_before.begin(), warning_before.end(), words.begin());
  next = std::copy(name.begin(), name.end(), next);
  std::copy(warning_after.begin(), warning_after.end(), next);
  return words;
}();

// Those words as the text of a warning.
template <const std::string_view& keyword>
constexpr std::string_view warning_of = {warning_bytes<keyword>.data(),
                                         warning_bytes<keyword>.size()};

}  // namespace

near_miss near_miss_at(std::string_view text, std::size_t at) {
  std::size_t end = at + 1;
  while (end < text.size() && end - at - 1 <= longest_word && is_letter(text[end]))
    ++end;
  std::size_t size = end - at - 1;
  if (size == 0 || size > longest_word || end == text.size()) return near_miss::none;
  return near_miss_of(text.substr(at + 1, size), text[end]);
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
    const void* found = std::memchr(data + from, keyword_start, to - from);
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
    if (text[at] != keyword_start) continue;
    if (std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at) + 1, text.end(), is_letter))
      return at;
  }
  return text.size();
}

std::string_view near_miss_words(near_miss kind) {
  switch (kind) {
    case near_miss::include:
      return warning_of<include_keyword>;
    case near_miss::define:
      return warning_of<define_keyword>;
    case near_miss::invoke:
      return warning_of<invoke_keyword>;
    case near_miss::none:
      break;
  }
  return "";
}

}  // namespace splyx
