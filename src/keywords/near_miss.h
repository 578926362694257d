// The near misses of the directive keywords: text that one slip of the keyboard kept from
// being a directive, and that is therefore written as it stands. A near miss is told only
// where the text goes on as the directive it misses would have, closed on its line: text that
// merely begins like a keyword (formats, batch variables, troff's escapes) is none.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "base/keywords.h"

namespace splyx {

/// The keyword that a near miss is near.
enum class near_miss {
  none,
  /// "%include " with one letter changed, missing, added or two swapped, or in another case
  /// ("%includ name%", "%Include name%"), the keyword's letters followed by a tab
  /// ("%include\tname%"), or by the name itself, its space forgotten ("%includename.txt%").
  include,
  /// "%DM," with its letters in another case ("%dm,name:text:%").
  define,
  /// "%M," with its letter in lower case ("%m,name%").
  invoke,
  /// Not decided: the end of the text comes before the judgement could end, and more text
  /// may follow it.
  cut_off,
};

/// What the judgement of a place knows of the text around the one it judges.
struct text_edges {
  /// The byte that stands before the text, in the file it is a part of; a line feed where
  /// nothing does (the start of a file, a macro's text).
  char before = '\n';
  /// Whether more text may follow the end of this one.
  bool more_may_follow = false;
};

/// The near miss that begins at `at` in `text`, a "%". None after a "%" or a backslash (the
/// batch loop variable "%%m", troff's and TeX's escaped "\%"), none for a word of letters,
/// digits and "_" between two "%" (a variable of batch files, "%INCLUDE_PATH%"), none unless
/// it is closed as the directive would be, on its line and within the directive's limits:
/// "%m,name%" with a name of no blank, "%dm,name:text:%", "%Include name%"; the forgotten
/// space needs a name of no blank ("%includechapter1.txt%"). cut_off where the end of the text
/// leaves it undecided and `edges` says that more may follow; none there otherwise.
near_miss near_miss_at(std::string_view text, std::size_t at, text_edges edges = {});

/// What a warning says of a near miss of the kind `kind`.
std::string_view near_miss_words(near_miss kind);

namespace near_miss_signs {

// What the vector judgement looks for, derived from the keywords, so that the keyword
// search of keywords/keyword_search.h can judge both in one pass.

/// The byte `letter` in lower case, where it is an upper-case letter.
constexpr char folded(char letter) {
  return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
}

/// The letters of the include keyword in lower case, as its near misses are compared in any
/// case.
inline constexpr auto include_letters = [] {
  std::array<char, letters_of(include_keyword).size()> letters{};
  std::transform(letters_of(include_keyword).begin(), letters_of(include_keyword).end(),
                 letters.begin(), folded);
  return letters;
}();
inline constexpr std::string_view include_word(include_letters.data(), include_letters.size());

/// A keyword whose one near miss is its letters in another case, before the byte that ends it.
struct case_slip {
  std::string_view letters;
  char end;

  /// How far from the "%" the byte that ends the keyword stands.
  constexpr std::size_t end_offset() const { return 1 + letters.size(); }
};
inline constexpr case_slip define_slip{letters_of(define_keyword), define_keyword.back()};
inline constexpr case_slip invoke_slip{letters_of(invoke_keyword), invoke_keyword.back()};

/// Whether `keyword` has near misses. Its own bytes show their signs (after_percent), so that
/// a search for the signs finds the keyword with them.
constexpr bool has_near_misses(std::string_view keyword) {
  return keyword == include_keyword || keyword == define_keyword || keyword == invoke_keyword;
}

/// How far past a place the vector judgement reads.
inline constexpr std::size_t read_ahead =
    std::max({include_word.size() + 1, define_slip.end_offset(), invoke_slip.end_offset()});

/// 0xff in lane i when the bytes after `at + i` may begin a near miss, were a "%" there
/// (which the caller tests, once for the keywords too): the first or the second letter of
/// the include keyword in either case, first or second (every slip keeps one of them there:
/// "%nclude", "%xnclude", "%xinclude", "%niclude"), unless a "%" stands where the keyword's
/// space would be ("%INCLUDE%"), which leaves no room for a name; or the last letter of the define
/// or the invoke keyword in either case with the byte that ends it after it. Everything it lets
/// through is judged whole by near_miss_at; in text full of "%" (formats, percentages), it lets
/// through next to nothing. Reads bytes::size + read_ahead bytes.
template <typename bytes>
bytes after_percent(const char* at) {
  const bytes lower_case = bytes::splat(0x20);
  const bytes second = bytes::load(at + 1) | lower_case;
  const bytes third = bytes::load(at + 2) | lower_case;
  const bytes word = second.equal_to(include_word[0]) | second.equal_to(include_word[1]) |
                     third.equal_to(include_word[0]) | third.equal_to(include_word[1]);
  const bytes no_room = bytes::load(at + include_word.size() + 1).equal_to('%');
  const auto slip_of = [&](const case_slip& slip) {
    const bytes& last_letter = slip.letters.size() == 1 ? second : third;
    return last_letter.equal_to(folded(slip.letters.back())) &
           bytes::load(at + slip.end_offset()).equal_to(slip.end);
  };
  return word.and_not(no_room) | slip_of(define_slip) | slip_of(invoke_slip);
}

// What after_percent takes for granted of the keywords.
static_assert(include_word.size() >= 2);
static_assert(define_slip.letters.size() == 2 && invoke_slip.letters.size() == 1,
              "the last letter of each stands where a loaded vector holds it");

}  // namespace near_miss_signs

}  // namespace splyx
