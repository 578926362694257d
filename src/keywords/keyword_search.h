// The search for the directive keywords, written once over the byte vectors of
// platform/byte_vectors.h. What each judgement compares is derived from directive_keywords
// when the program is compiled: a keyword added there needs no change here.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "base/keywords.h"
#include "keywords/near_miss.h"
#include "platform/byte_vectors.h"

namespace splyx::keyword_search {

/// How many keywords there are; also the index that stands for none.
inline constexpr std::size_t no_keyword = directive_keywords.size();

/// The length of the longest keyword.
inline constexpr std::size_t longest_keyword =
    std::max_element(directive_keywords.begin(), directive_keywords.end(),
                     [](std::string_view a, std::string_view b) { return a.size() < b.size(); })
        ->size();

/// The byte that every keyword begins with.
inline constexpr char keyword_start = directive_keywords[0][0];

/// Whether `keyword` begins with keyword_start and has it nowhere else before its last byte.
constexpr bool starts_only_at_its_start(std::string_view keyword) {
  return keyword.size() >= 2 && keyword[0] == keyword_start &&
         keyword.find(keyword_start, 1) >= keyword.size() - 1;
}

/// Whether `keyword` is the beginning of no other keyword.
constexpr bool begins_no_other(std::string_view keyword) {
  return std::count_if(directive_keywords.begin(), directive_keywords.end(),
                       [&](std::string_view other) { return other.starts_with(keyword); }) == 1;
}

// A keyword can only start at a "%", and a failed match never hides the start of another:
// testing each "%" against the whole keywords gives what matching one byte at a time gives.
// At most one keyword matches at a place, so the order they are tried in does not matter.
static_assert(std::all_of(directive_keywords.begin(), directive_keywords.end(),
                          starts_only_at_its_start));
static_assert(std::all_of(directive_keywords.begin(), directive_keywords.end(), begins_no_other));

/// The index of the keyword that begins at `at` in `text`, or no_keyword, compared byte by
/// byte.
inline std::size_t keyword_by_bytes(std::string_view text, std::size_t at) {
  std::string_view rest = text.substr(at);
  for (std::size_t index = 0; index < directive_keywords.size(); ++index) {
    if (rest.starts_with(directive_keywords[index])) return index;
  }
  return no_keyword;
}

/// The first `size` bytes (at most 8) of `text` as the machine loads them in one word.
constexpr std::uint64_t word_of(std::string_view text, std::size_t size) {
  std::uint64_t word = 0;
  for (std::size_t at = 0; at < size; ++at) {
    std::size_t shift = std::endian::native == std::endian::little ? 8 * at : 8 * (7 - at);
    word |= std::uint64_t{static_cast<unsigned char>(text[at])} << shift;
  }
  return word;
}

/// The bits of a loaded word that hold its first `size` bytes.
constexpr std::uint64_t mask_of(std::size_t size) {
  return word_of("\xff\xff\xff\xff\xff\xff\xff\xff", size);
}

/// The keywords' indexes, shortest first: the order keyword_at tries them in, so that an
/// invocation, the commonest directive, costs one comparison.
inline constexpr std::array<std::size_t, no_keyword> keywords_by_length = [] {
  std::array<std::size_t, no_keyword> order{};
  for (std::size_t index = 0; index < no_keyword; ++index) {
    std::size_t at = index;
    for (; at > 0 && directive_keywords[order[at - 1]].size() > directive_keywords[index].size();
         --at)
      order[at] = order[at - 1];
    order[at] = index;
  }
  return order;
}();

/// Whether the keyword `index` begins at `at`, whose first eight bytes are `word`.
template <std::size_t index>
bool keyword_in_word(std::uint64_t word, const char* at) {
  constexpr std::string_view keyword = directive_keywords[index];
  constexpr std::size_t in_word = std::min(keyword.size(), sizeof word);
  if ((word & mask_of(in_word)) != word_of(keyword, in_word)) return false;
  if constexpr (keyword.size() > in_word) {
    return std::memcmp(at + in_word, keyword.data() + in_word, keyword.size() - in_word) == 0;
  }
  return true;
}

/// The index of the keyword found in `word`, the bytes at `at`, trying them in the order of
/// `order`, or no_keyword.
template <std::size_t... order>
std::size_t keyword_of_word(std::uint64_t word, const char* at, std::index_sequence<order...>) {
  std::size_t found = no_keyword;
  static_cast<void>(((keyword_in_word<keywords_by_length[order]>(word, at) &&
                      (found = keywords_by_length[order], true)) ||
                     ...));
  return found;
}

/// The index of the keyword that starts at `at` in `text`, or no_keyword. Where a whole
/// keyword's bytes are left, one load of eight of them mostly decides: an invocation costs a
/// few instructions here, not a comparison with each keyword in turn.
inline std::size_t keyword_at(std::string_view text, std::size_t at) {
  if (text.size() - at < std::max(longest_keyword, sizeof(std::uint64_t)))
    return keyword_by_bytes(text, at);
  std::uint64_t word;
  std::memcpy(&word, text.data() + at, sizeof word);
  return keyword_of_word(word, text.data() + at, std::make_index_sequence<no_keyword>{});
}

/// One comparison that a vector judgement makes at every place it judges: the byte
/// `character`, `offset` bytes after the place.
struct byte_at {
  /// How far after the place judged.
  std::size_t offset = 0;
  /// The byte that must stand there.
  char character = 0;
};

/// Comparisons that must all hold at a place for one keyword to begin there; the keyword's
/// first byte is compared apart, once for all.
struct byte_checks {
  /// The comparisons, `count` of them.
  std::array<byte_at, longest_keyword> checks{};
  /// How many of `checks` are made.
  std::size_t count = 0;

  /// Adds `check` where it is not made yet.
  constexpr void add(byte_at check) {
    for (std::size_t index = 0; index < count; ++index) {
      if (checks[index].offset == check.offset && checks[index].character == check.character)
        return;
    }
    checks[count++] = check;
  }
};

/// For each keyword, the comparisons that a judgement makes for it.
using keyword_checks = std::array<byte_checks, no_keyword>;

/// Whether no other keyword has the second byte of the keyword `index`.
constexpr bool has_own_second_byte(std::size_t index) {
  return std::count_if(
             directive_keywords.begin(), directive_keywords.end(),
             [&](std::string_view other) { return other[1] == directive_keywords[index][1]; }) == 1;
}

/// Whether the keyword `index` is the first in directive_keywords with its second byte.
constexpr bool first_with_its_second_byte(std::size_t index) {
  return std::none_of(
      directive_keywords.begin(), directive_keywords.begin() + index,
      [&](std::string_view other) { return other[1] == directive_keywords[index][1]; });
}

/// How many different second bytes the keywords have.
inline constexpr std::size_t distinct_second_bytes = [] {
  std::size_t count = 0;
  for (std::size_t index = 0; index < no_keyword; ++index)
    count += first_with_its_second_byte(index) ? 1 : 0;
  return count;
}();

/// The quick judgement: the second byte of some keyword ("%i", "%D", "%M"). One byte_checks
/// for each such byte: any of them may hold.
inline constexpr auto quick_checks = [] {
  std::array<byte_checks, distinct_second_bytes> checks{};
  std::size_t filled = 0;
  for (std::size_t index = 0; index < no_keyword; ++index) {
    if (first_with_its_second_byte(index)) checks[filled++].add({1, directive_keywords[index][1]});
  }
  return checks;
}();

/// The rough judgement: for each keyword its last two bytes, which every cut-off prefix of it
/// lacks, as do near misses such as "%DATE " and "%include%"; and its second byte where no
/// other keyword shares it, which tells "%include " from "%Include ". A second byte that two
/// keywords share ("%D") is left to the whole judgement: it would cost a comparison and a
/// combination for every vector, and the near misses that begin with it ("%D", "%DAT", "%DM")
/// lack the last two bytes anyway.
inline constexpr keyword_checks rough_checks = [] {
  keyword_checks checks{};
  for (std::size_t index = 0; index < no_keyword; ++index) {
    std::string_view keyword = directive_keywords[index];
    if (has_own_second_byte(index)) checks[index].add({1, keyword[1]});
    for (std::size_t at = std::max<std::size_t>(keyword.size() - 2, 1); at < keyword.size(); ++at)
      checks[index].add({at, keyword[at]});
  }
  return checks;
}();

/// How many keywords have no near misses.
inline constexpr std::size_t keywords_without_near_misses = static_cast<std::size_t>(std::count_if(
    directive_keywords.begin(), directive_keywords.end(),
    [](std::string_view keyword) { return !near_miss_signs::has_near_misses(keyword); }));

/// The rough judgement of a search that finds the near misses too: that of the keywords
/// without near misses alone, as the signs of the near misses, which it looks for anyway, find
/// the others.
inline constexpr auto watched_rough_checks = [] {
  std::array<byte_checks, keywords_without_near_misses> checks{};
  std::size_t filled = 0;
  for (std::size_t index = 0; index < no_keyword; ++index) {
    if (!near_miss_signs::has_near_misses(directive_keywords[index]))
      checks[filled++] = rough_checks[index];
  }
  return checks;
}();

/// The whole judgement: every byte of each keyword.
inline constexpr keyword_checks exact_checks = [] {
  keyword_checks checks{};
  for (std::size_t index = 0; index < no_keyword; ++index) {
    std::string_view keyword = directive_keywords[index];
    for (std::size_t at = 1; at < keyword.size(); ++at)
      checks[index].add({at, keyword[at]});
  }
  return checks;
}();

/// Whether a search finds the near misses of the keywords too, judged in the same pass over
/// the text as the keywords: the one pass that --warnings costs.
enum class near_misses {
  /// It finds the keywords alone.
  passed,
  /// It finds the near misses too, and stops where the end of the text leaves one undecided.
  found,
};

/// 0xff in lane i when the byte `check.character` stands `check.offset` bytes after `at + i`.
template <typename bytes, byte_at check>
bytes equal_at(const char* at) {
  return bytes::load(at + check.offset).equal_to(check.character);
}

/// The lanes at which all the comparisons `index` of the byte_checks `table[entry]` hold.
template <typename bytes, const auto& table, std::size_t entry, std::size_t... index>
bytes all_hold(const char* at, std::index_sequence<index...>) {
  return (equal_at<bytes, table[entry].checks[index]>(at) & ...);
}

/// The lanes at which all the comparisons of one of `table`'s entries hold.
template <typename bytes, const auto& table, std::size_t... entry>
bytes one_entry_holds(const char* at, std::index_sequence<entry...>) {
  return (all_hold<bytes, table, entry>(at, std::make_index_sequence<table[entry].count>{}) | ...);
}

/// 0xff in lane i when the place `at + i` holds the keywords' first byte and all the
/// comparisons of one of the entries of `table`, or, where `watch` finds them, may begin a
/// near miss: the loads of the bytes after the "%" serve both. Reads bytes::size + the
/// largest offset.
template <typename bytes, const auto& table, near_misses watch = near_misses::passed>
bytes places_passing(const char* at) {
  bytes passing = bytes::zero();
  if constexpr (table.size() > 0)
    passing = one_entry_holds<bytes, table>(at, std::make_index_sequence<table.size()>{});
  if constexpr (watch == near_misses::found)
    passing = passing | near_miss_signs::after_percent<bytes>(at);
  return bytes::load(at).equal_to(keyword_start) & passing;
}

/// Bit i is set when the place `at + i` passes `table`, for the places of the vectors `part`
/// at `at`.
template <typename bytes, const auto& table, near_misses watch, std::size_t... part>
std::uint64_t parts_passing(const char* at, std::index_sequence<part...>) {
  return ((places_passing<bytes, table, watch>(at + part * bytes::size).mask()
           << (part * bytes::size)) |
          ...);
}

/// The lanes at which a place of one of the vectors `part` at `at` passes `table`.
template <typename bytes, const auto& table, near_misses watch, std::size_t... part>
bytes any_part_passing(const char* at, std::index_sequence<part...>) {
  return (places_passing<bytes, table, watch>(at + part * bytes::size) | ...);
}

/// Bit i is set when the place `at + i` passes `table`, for the `block` places at `at`.
template <typename bytes, std::size_t block, const auto& table,
          near_misses watch = near_misses::passed>
std::uint64_t block_places_passing(const char* at) {
  return parts_passing<bytes, table, watch>(at, std::make_index_sequence<block / bytes::size>{});
}

/// Whether a place among the `block` at `at` passes `table`.
template <typename bytes, std::size_t block, const auto& table,
          near_misses watch = near_misses::passed>
bool block_has_place_passing(const char* at) {
  return any_part_passing<bytes, table, watch>(at, std::make_index_sequence<block / bytes::size>{})
      .any();
}

/// The places of the keywords among the `block` at `at`, or, where `watch` finds near misses,
/// the places that the watched rough judgement lets through, as a kernel: it runs out of line,
/// as inlined it would leave the compiler keeping the rough test's comparisons for it, more
/// than the vector registers hold; and most blocks of plain text never need it.
template <std::size_t block, near_misses watch = near_misses::passed>
struct keyword_places_of_block {
  /// Bit i is set when a keyword, or with `watch` what may be one or a near miss, begins at
  /// `at + i`.
  template <typename bytes>
  static std::uint64_t run(const char* at) {
    if constexpr (watch == near_misses::found)
      return block_places_passing<bytes, block, watched_rough_checks, watch>(at);
    return block_places_passing<bytes, block, exact_checks>(at);
  }
};

/// How many bytes past its end the judgement of a block reads: the rest of a keyword that
/// begins at its last place.
inline constexpr std::size_t block_read_ahead = longest_keyword - 1;
static_assert(near_miss_signs::read_ahead <= block_read_ahead,
              "the signs of a near miss are read where a keyword's bytes are");

/// How many places a block_filter judges at once, unless told otherwise.
inline constexpr std::size_t default_block = 64;

/// How a block's places are judged before keyword_at decides those that are left.
enum class block_filter {
  /// The keyword's first two bytes: little work, for text that holds directives.
  quick,
  /// Exactly the places where a keyword begins, so that no near miss ("%DAT", "%DATE ",
  /// "%include%") reaches keyword_at: for long stretches of plain text, where every place
  /// that passes costs a branch that the processor cannot foresee. The rough judgement turns
  /// nearly every block away with a third of the work of the whole one; only the blocks that
  /// pass it are judged whole.
  thorough,
};

/// The places of the `block` places at `at` that `filter` lets through, one bit each, and
/// those that may begin a near miss where `watch` finds them. Reads block + block_read_ahead
/// bytes.
template <typename bytes, std::size_t block, block_filter filter, near_misses watch>
std::uint64_t keyword_like_block(const char* at) {
  if constexpr (filter == block_filter::quick) {
    return block_places_passing<bytes, block, quick_checks, watch>(at);
  } else {
    if constexpr (watch == near_misses::found) {
      if (!block_has_place_passing<bytes, block, watched_rough_checks, watch>(at)) return 0;
    } else {
      if (!block_has_place_passing<bytes, block, rough_checks>(at)) return 0;
    }
    return bytes::template run_out_of_line<keyword_places_of_block<block, watch>>(at);
  }
}

/// Finds the keywords of one text in order, and where `watch` finds them the near misses
/// among them. Text full of "%" (formats, percentages) costs little more than text without
/// any: the text is judged `block` places at a time, and only places that begin like a
/// keyword (or a near miss) are compared with the keywords (or judged). The places of the
/// block judged last are kept, so that the search after a directive goes on from them
/// instead of judging the bytes that follow it again.
template <block_filter filter, near_misses watch = near_misses::passed,
          typename bytes = platform::baseline_bytes, std::size_t block = default_block>
class keyword_finder {
  static_assert(block % bytes::size == 0 && block <= 64, "a block's places fit one mask");

 public:
  /// For the keywords of `text`, whose `edges` the judgement of a near miss looks at.
  explicit keyword_finder(std::string_view text, text_edges edges = {})
      : text_(text), edges_(edges) {}

  /// The place of the first keyword at or after `from`, with its index in `keyword`, or npos.
  /// Where `watch` finds near misses, the place of a near miss that comes first, with
  /// no_keyword in `keyword` and its kind in missed() (cut_off where the end of the text
  /// leaves it undecided).
  std::size_t next(std::size_t from, std::size_t& keyword) {
    if (from >= block_start_ && from - block_start_ < block) {
      std::uint64_t places = places_ & (~std::uint64_t{0} << (from - block_start_));
      std::size_t found = first_in(places, keyword);
      if (found != std::string_view::npos) return found;
      from = block_start_ + block;
    }
    const char* data = text_.data();
    const std::size_t size = text_.size();
    while (size >= block + block_read_ahead && from <= size - block - block_read_ahead) {
      std::uint64_t places = keyword_like_block<bytes, block, filter, watch>(data + from);
      if (places != 0) {
        block_start_ = from;
        places_ = places;
        std::size_t found = first_in(places_, keyword);
        if (found != std::string_view::npos) return found;
      }
      from += block;
    }
    return next_by_memchr(from, keyword);
  }

  /// The near miss at the place that next() gave last with no keyword.
  near_miss missed() const { return missed_; }

 private:
  /// Whether the search stops at `place`, which may begin a keyword: at a keyword, with its
  /// index in `keyword`, or at a near miss where `watch` finds them.
  bool stops_at(std::size_t place, std::size_t& keyword) {
    keyword = keyword_at(text_, place);
    if (keyword != no_keyword) return true;
    if constexpr (watch == near_misses::found) {
      missed_ = near_miss_at(text_, place, edges_);
      return missed_ != near_miss::none;
    }
    return false;
  }

  /// The first of `places` (bits of the block kept) where the search stops; the places
  /// before it are dropped from those kept.
  std::size_t first_in(std::uint64_t places, std::size_t& keyword) {
    for (; places != 0; places &= places - 1) {
      std::size_t place = block_start_ + static_cast<std::size_t>(std::countr_zero(places));
      if (stops_at(place, keyword)) {
        places_ = places & (places - 1);
        return place;
      }
    }
    places_ = 0;
    return std::string_view::npos;
  }

  /// The keywords of the last bytes, too few for a whole block.
  std::size_t next_by_memchr(std::size_t from, std::size_t& keyword) {
    const char* data = text_.data();
    const std::size_t size = text_.size();
    while (from < size) {
      const void* found = std::memchr(data + from, keyword_start, size - from);
      if (found == nullptr) break;
      std::size_t place = static_cast<std::size_t>(static_cast<const char*>(found) - data);
      if (stops_at(place, keyword)) return place;
      from = place + 1;
    }
    return std::string_view::npos;
  }

  /// The text searched, and what the judgement of a near miss knows around it.
  std::string_view text_;
  text_edges edges_;
  /// The kind of the near miss that the search stopped at last.
  near_miss missed_ = near_miss::none;
  /// The block judged last, and those of its places that begin like a keyword and were not
  /// passed yet.
  std::size_t block_start_ = std::string_view::npos;
  std::uint64_t places_ = 0;
};

/// The first keyword of a text, with the thorough filter, as a kernel for platform::run_with.
template <std::size_t block = default_block>
struct first_keyword_kernel {
  /// The place of the first keyword of `text`, with its index in `keyword`, or npos.
  template <typename bytes>
  static std::size_t run(std::string_view text, std::size_t& keyword) {
    return keyword_finder<block_filter::thorough, near_misses::passed, bytes, block>(text).next(
        0, keyword);
  }
};

/// The first keyword or near miss of a text whose edges are `edges`, with the thorough
/// filter, as a kernel for platform::run_with.
template <std::size_t block = default_block>
struct first_stop_kernel {
  /// The place of the first keyword or near miss of `text`, with the keyword's index in
  /// `keyword` (no_keyword for a near miss, whose kind goes to `missed`), or npos.
  template <typename bytes>
  static std::size_t run(std::string_view text, text_edges edges, std::size_t& keyword,
                         near_miss& missed) {
    keyword_finder<block_filter::thorough, near_misses::found, bytes, block> finder(text, edges);
    std::size_t found = finder.next(0, keyword);
    missed = finder.missed();
    return found;
  }
};

}  // namespace splyx::keyword_search
