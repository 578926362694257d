// The near misses of the directive keywords: text that one slip of the keyboard kept from
// being a directive, and that is therefore written as it stands.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/keywords.h"

namespace splyx {

/// The keyword that a near miss is near.
enum class near_miss {
  none,
  /// "%include " with one letter changed, missing, added or two swapped, or in another case
  /// ("%includ ", "%Include ", "%INCLUDE "), or the keyword's letters followed by a byte that
  /// is neither its space nor a "%" ("%include\tname%").
  include,
  /// "%DM," with its letters in another case ("%dm,").
  define,
  /// "%M," with its letter in lower case ("%m,").
  invoke,
};

/// The most bytes that the judgement of one place looks at: the "%", a word of at most the
/// include keyword's letters and one more, and the byte after it.
inline constexpr std::size_t longest_near_miss = include_keyword.size() + 1;

/// The near miss that begins at `at` in `text`. A word between two "%" is never one (batch
/// files are full of "%INCLUDE%"), nor is "%DATE%" in any case, nor a word that the end of
/// the text cuts off.
near_miss near_miss_at(std::string_view text, std::size_t at);

/// The first place in [from, to) of `text` where a near miss begins, with its kind in `kind`,
/// or npos. The judgement of a place may look up to longest_near_miss bytes past `to`, within
/// the text. A vector judgement turns away nearly all text at once.
std::size_t next_near_miss(std::string_view text, std::size_t from, std::size_t to,
                           near_miss& kind);

/// Where a near miss that the end of `text` may cut off begins, at or after `from`: a "%"
/// among the last few bytes that only letters follow. The end of the text when there is none.
std::size_t start_of_cut_near_miss(std::string_view text, std::size_t from);

/// What a warning says of a near miss of the kind `kind`.
std::string_view near_miss_words(near_miss kind);

}  // namespace splyx
