#include "keywords/near_miss.h"

#include <algorithm>
#include <array>

namespace splyx {

namespace {

using near_miss_signs::case_slip;
using near_miss_signs::define_slip;
using near_miss_signs::folded;
using near_miss_signs::include_word;
using near_miss_signs::invoke_slip;

constexpr char percent = include_keyword.front();
constexpr char include_end = include_keyword.back();

constexpr bool is_letter(char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

// A byte of a word of batch files' variables and of most languages' names.
constexpr bool is_word_byte(char byte) {
  return is_letter(byte) || (byte >= '0' && byte <= '9') || byte == '_';
}

constexpr bool is_blank(char byte) {
  return byte == ' ' || byte == '\t';
}

// Whether `word` and `other` hold the same letters, each in whatever case.
constexpr bool same_in_any_case(std::string_view word, std::string_view other) {
  return word.size() == other.size() &&
         std::equal(word.begin(), word.end(), other.begin(),
                    [](char a, char b) { return folded(a) == folded(b); });
}

// The longest word that a slip of the include keyword has: its letters and one added. A word
// is read one letter further, to tell a longer one.
constexpr std::size_t longest_word = include_word.size() + 1;

// What the judgement takes for granted of the keywords: it reads words of letters only, and
// the byte after a word tells the keywords apart.
constexpr bool judged_as_a_word(const case_slip& slip) {
  return !slip.letters.empty() && slip.letters.size() <= longest_word &&
         std::all_of(slip.letters.begin(), slip.letters.end(), is_letter) && !is_letter(slip.end) &&
         slip.end != percent && slip.end != include_end && !is_blank(slip.end);
}
static_assert(judged_as_a_word(define_slip) && judged_as_a_word(invoke_slip));
static_assert(define_slip.end == invoke_slip.end, "one byte after the word tells both apart");
static_assert(std::all_of(include_word.begin(), include_word.end(), is_letter));
static_assert(include_end == ' ' && percent == '%');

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

// How a near miss goes on after its word: which directive's argument follows, from where.
enum class argument_form {
  none,
  // An include name after the keyword's space, or after a tab in its place.
  include_name,
  // An include name right after the keyword's letters: the space forgotten.
  joined_include_name,
  define_text,
  invoke_name,
};

// The form of what follows `word`, the letters after a "%", and the byte `after` them; a word
// of longest_word letters or more has more letters after it, and `after` is one of them.
argument_form form_after(std::string_view word, char after) {
  if (after == define_slip.end) {
    if (same_in_any_case(word, define_slip.letters) && word != define_slip.letters)
      return argument_form::define_text;
    if (same_in_any_case(word, invoke_slip.letters) && word != invoke_slip.letters)
      return argument_form::invoke_name;
    return argument_form::none;
  }
  if (after == include_end && word.size() <= longest_word && word != letters_of(include_keyword) &&
      within_one_slip(word, include_word))
    return argument_form::include_name;
  if (word.size() < include_word.size() ||
      !same_in_any_case(word.substr(0, include_word.size()), include_word))
    return argument_form::none;
  if (word.size() == include_word.size() && after == '\t') return argument_form::include_name;
  return argument_form::joined_include_name;
}

// Where an argument that begins at `from` in `text` ends: at its closing "%" when that comes
// within `limit` bytes of `from`, before any line feed; npos when a line feed or the limit
// comes first; the text's size when its end does.
std::size_t closing_percent(std::string_view text, std::size_t from, std::size_t limit) {
  std::string_view window = text.substr(from, limit);
  std::size_t stop = window.find_first_of("%\n");
  if (stop == std::string_view::npos)
    return window.size() == limit ? std::string_view::npos : text.size();
  return window[stop] == percent ? from + stop : std::string_view::npos;
}

// Whether `word`, the letters after a "%" that the end of the text cuts off, may begin the word
// of a near miss once more text follows: as it is or with more letters, the letters of the
// define or the invoke keyword, or a word within one slip of the include keyword's letters or
// beginning with them. A word that no more letters could make one is none already.
bool may_grow_into_a_near_miss(std::string_view word) {
  for (const case_slip& slip : {define_slip, invoke_slip}) {
    if (word.size() <= slip.letters.size() &&
        same_in_any_case(word, slip.letters.substr(0, word.size())))
      return true;
  }
  if (word.size() >= include_word.size() &&
      same_in_any_case(word.substr(0, include_word.size()), include_word))
    return true;
  // A slip that the rest would complete changes, drops, adds or swaps a letter within the
  // word, which then is one slip from the keyword's beginning of its length, or one shorter
  // or longer; or it comes later, and the word is that beginning.
  for (std::size_t length = word.size() > 0 ? word.size() - 1 : 0;
       length <= std::min(word.size() + 1, include_word.size()); ++length) {
    if (within_one_slip(word, include_word.substr(0, length))) return true;
  }
  return false;
}

// The judgement of a near miss whose text the end cuts off: undecided where more may follow.
near_miss cut(text_edges edges) {
  return edges.more_may_follow ? near_miss::cut_off : near_miss::none;
}

// The judgement of an include name from `from` in `text`: blanks may come before it, as they
// may before a directive's name, and it must be there.
near_miss include_name(std::string_view text, std::size_t from, text_edges edges) {
  std::size_t close = closing_percent(text, from, include_argument_limit - 1);
  if (close == text.size()) return cut(edges);
  if (close == std::string_view::npos) return near_miss::none;
  std::string_view name = text.substr(from, close - from);
  return std::all_of(name.begin(), name.end(), is_blank) ? near_miss::none : near_miss::include;
}

// The judgement of the name of an include whose space is forgotten: a word of batch files'
// variables is none ("%INCLUDE_PATH%"), nor is a name with a blank, which ordinary prose and
// markup have ("%include', '%").
near_miss joined_include_name(std::string_view text, std::size_t from, text_edges edges) {
  std::size_t close = closing_percent(text, from, include_argument_limit - 1);
  if (close == text.size()) return cut(edges);
  if (close == std::string_view::npos || close == from) return near_miss::none;
  std::string_view name = text.substr(from, close - from);
  if (std::any_of(name.begin(), name.end(), is_blank)) return near_miss::none;
  return std::all_of(name.begin(), name.end(), is_word_byte) ? near_miss::none : near_miss::include;
}

// The judgement of an invocation's name from `from` in `text`: within the name's limit, and
// with no blank, which printf's "%m, %s" has.
near_miss invoke_name(std::string_view text, std::size_t from, text_edges edges) {
  std::size_t close = closing_percent(text, from, invocation_name_limit);
  if (close == text.size()) return cut(edges);
  if (close == std::string_view::npos || close == from) return near_miss::none;
  std::string_view name = text.substr(from, close - from);
  return std::any_of(name.begin(), name.end(), is_blank) ? near_miss::none : near_miss::invoke;
}

// The judgement of a definition's "name:text:%" from `from` in `text`, closed on its line as
// a definition is: a name before the first colon, the second colon with a "%" right after
// it. It is looked for within the include argument's limit, so that what a judgement holds
// over at the end of a block is bounded.
near_miss define_text(std::string_view text, std::size_t from, text_edges edges) {
  std::string_view window = text.substr(from, include_argument_limit);
  // Where the window ends before a colon or the "%" is found: undecided at the end of the
  // text, none at the limit.
  const near_miss unclosed = window.size() < include_argument_limit ? cut(edges) : near_miss::none;
  std::size_t first = window.find_first_of(":\n");
  if (first == std::string_view::npos) return unclosed;
  if (window[first] != ':') return near_miss::none;
  std::size_t second = window.find_first_of(":\n", first + 1);
  if (second == std::string_view::npos || second + 1 == window.size()) return unclosed;
  if (window[second] != ':' || window[second + 1] != percent) return near_miss::none;
  std::string_view name = window.substr(0, first);
  return name.find_first_not_of(' ') == std::string_view::npos ? near_miss::none
                                                               : near_miss::define;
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

near_miss near_miss_at(std::string_view text, std::size_t at, text_edges edges) {
  char before = at > 0 ? text[at - 1] : edges.before;
  if (before == percent || before == '\\') return near_miss::none;
  std::size_t end = at + 1;
  while (end < text.size() && end - at - 1 <= longest_word && is_letter(text[end]))
    ++end;
  std::string_view word = text.substr(at + 1, end - at - 1);
  if (end == text.size()) return may_grow_into_a_near_miss(word) ? cut(edges) : near_miss::none;
  if (word.empty()) return near_miss::none;
  switch (form_after(word, text[end])) {
    case argument_form::include_name:
      return include_name(text, end + 1, edges);
    case argument_form::joined_include_name:
      return joined_include_name(text, at + 1 + include_word.size(), edges);
    case argument_form::define_text:
      return define_text(text, end + 1, edges);
    case argument_form::invoke_name:
      return invoke_name(text, end + 1, edges);
    case argument_form::none:
      break;
  }
  return near_miss::none;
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
    case near_miss::cut_off:
      break;
  }
  return "";
}

}  // namespace splyx
