#include "text/scanner.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define SPLYX_HAVE_SSE2 1
#endif

namespace splyx {

namespace {

constexpr std::size_t no_keyword = directive_keywords.size();

// Every keyword begins with "%" and no other "%" stands in one before its last character, so
// a keyword can only start at a "%" and a failed match never hides the start of another:
// testing each "%" against the whole keywords gives what matching one byte at a time gives.
std::size_t keyword_by_bytes(std::string_view text, std::size_t at) {
  std::string_view rest = text.substr(at);
  for (std::size_t index = 0; index < directive_keywords.size(); ++index) {
    if (rest.starts_with(directive_keywords[index])) return index;
  }
  return no_keyword;
}

// The first `size` bytes of `text` as the machine loads them from memory in one word.
constexpr std::uint64_t word_of(std::string_view text, std::size_t size) {
  std::uint64_t word = 0;
  for (std::size_t at = 0; at < size; ++at) {
    std::size_t shift = std::endian::native == std::endian::little ? 8 * at : 8 * (7 - at);
    word |= std::uint64_t{static_cast<unsigned char>(text[at])} << shift;
  }
  return word;
}

// The bits of a loaded word that hold its first `size` bytes.
constexpr std::uint64_t mask_of(std::size_t size) {
  return word_of("\xff\xff\xff\xff\xff\xff\xff\xff", size);
}

constexpr std::uint64_t include_word = word_of(directive_keywords[0], 8);
constexpr std::uint64_t date_word = word_of(directive_keywords[1], 6);
constexpr std::uint64_t define_word = word_of(directive_keywords[2], 4);
constexpr std::uint64_t invoke_word = word_of(directive_keywords[3], 3);
static_assert(directive_keywords[0].size() == 9 && directive_keywords[1].size() == 6 &&
              directive_keywords[2].size() == 4 && directive_keywords[3].size() == 3);

// The index of the keyword that starts at `at` in `text`, or no_keyword. Where nine bytes
// are left, one load of eight of them decides: an invocation costs a few instructions here,
// not a comparison with each keyword in turn.
std::size_t keyword_at(std::string_view text, std::size_t at) {
  if (text.size() - at < directive_keywords[0].size()) return keyword_by_bytes(text, at);
  std::uint64_t word;
  std::memcpy(&word, text.data() + at, sizeof word);
  if ((word & mask_of(3)) == invoke_word) return 3;
  if ((word & mask_of(4)) == define_word) return 2;
  if ((word & mask_of(6)) == date_word) return 1;
  if (word == include_word && text[at + 8] == directive_keywords[0][8]) return 0;
  return no_keyword;
}

// How a block's places are judged before keyword_at decides those that are left.
enum class block_filter {
  // "%" and then "i", "D" or "M": little work, for text that holds directives.
  quick,
  // Also the next characters, so that near misses such as "%DAT" and "%DATE " are turned
  // away all together rather than one at a time: for long stretches of plain text, where
  // every place that passes costs a branch that the processor cannot foresee.
  thorough,
};

#ifdef SPLYX_HAVE_SSE2
__m128i equal_bytes(const char* at, char c) {
  return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), _mm_set1_epi8(c));
}

// Bit i is set when the text at `at + i` may begin a keyword, as `filter` judges. Reads 21
// bytes.
template <block_filter filter>
std::uint32_t keyword_like_places(const char* at) {
  __m128i any;
  if constexpr (filter == block_filter::quick) {
    any = _mm_or_si128(_mm_or_si128(equal_bytes(at + 1, 'i'), equal_bytes(at + 1, 'D')),
                       equal_bytes(at + 1, 'M'));
  } else {
    // The first five characters match "%incl" or "%DATE", or it begins with "%DM," or "%M,".
    __m128i include =
        _mm_and_si128(_mm_and_si128(equal_bytes(at + 1, 'i'), equal_bytes(at + 2, 'n')),
                      _mm_and_si128(equal_bytes(at + 3, 'c'), equal_bytes(at + 4, 'l')));
    __m128i date = _mm_and_si128(_mm_and_si128(equal_bytes(at + 2, 'A'), equal_bytes(at + 3, 'T')),
                                 _mm_and_si128(equal_bytes(at + 4, 'E'), equal_bytes(at + 5, '%')));
    __m128i define = _mm_and_si128(equal_bytes(at + 2, 'M'), equal_bytes(at + 3, ','));
    __m128i invoke = _mm_and_si128(equal_bytes(at + 1, 'M'), equal_bytes(at + 2, ','));
    any = _mm_or_si128(_mm_or_si128(include, invoke),
                       _mm_and_si128(equal_bytes(at + 1, 'D'), _mm_or_si128(date, define)));
  }
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_and_si128(equal_bytes(at, '%'), any)));
}

// The keyword-like places of the 64 bytes at `at`, as keyword_like_places gives them. Reads
// 69 bytes.
template <block_filter filter>
std::uint64_t keyword_like_block(const char* at) {
  std::uint64_t places = 0;
  for (int part = 0; part < 4; ++part) {
    places |= std::uint64_t{keyword_like_places<filter>(at + 16 * part)} << (16 * part);
  }
  return places;
}
#endif

// Finds the keywords of one text in order. Text full of "%" (formats, percentages) costs
// little more than text without any: the text is judged 64 places at a time, and only places
// that begin like a keyword are compared with the keywords. The places of the block judged
// last are kept, so that the search after a directive goes on from them instead of judging
// the bytes that follow it again.
template <block_filter filter>
class keyword_finder {
 public:
  explicit keyword_finder(std::string_view text) : text_(text) {}

  // The place of the first keyword at or after `from`, with its index in `keyword`, or npos.
  std::size_t next(std::size_t from, std::size_t& keyword) {
#ifdef SPLYX_HAVE_SSE2
    if (from >= block_start_ && from - block_start_ < block) {
      std::uint64_t places = places_ & (~std::uint64_t{0} << (from - block_start_));
      std::size_t found = first_in(places, keyword);
      if (found != std::string_view::npos) return found;
      from = block_start_ + block;
    }
    const char* data = text_.data();
    const std::size_t size = text_.size();
    while (size >= block + read_ahead && from <= size - block - read_ahead) {
      const char* at = data + from;
      std::uint64_t places = keyword_like_block<filter>(at);
      if (places != 0) {
        block_start_ = from;
        places_ = places;
        std::size_t found = first_in(places_, keyword);
        if (found != std::string_view::npos) return found;
      }
      from += block;
    }
#endif
    return next_by_memchr(from, keyword);
  }

 private:
#ifdef SPLYX_HAVE_SSE2
  static constexpr std::size_t block = 64;
  static constexpr std::size_t read_ahead = 5;

  // The first of `places` (bits of the block kept) that holds a keyword; the places before
  // it are dropped from those kept.
  std::size_t first_in(std::uint64_t places, std::size_t& keyword) {
    for (; places != 0; places &= places - 1) {
      std::size_t place = block_start_ + static_cast<std::size_t>(std::countr_zero(places));
      keyword = keyword_at(text_, place);
      if (keyword != no_keyword) {
        places_ = places & (places - 1);
        return place;
      }
    }
    places_ = 0;
    return std::string_view::npos;
  }
#endif

  // The last bytes, too few for a whole block.
  std::size_t next_by_memchr(std::size_t from, std::size_t& keyword) const {
    const char* data = text_.data();
    const std::size_t size = text_.size();
    while (from < size) {
      const void* found = std::memchr(data + from, '%', size - from);
      if (found == nullptr) break;
      std::size_t place = static_cast<std::size_t>(static_cast<const char*>(found) - data);
      keyword = keyword_at(text_, place);
      if (keyword != no_keyword) return place;
      from = place + 1;
    }
    return std::string_view::npos;
  }

  std::string_view text_;
  // The block judged last, and those of its places that begin like a keyword and were not
  // passed yet.
  std::size_t block_start_ = std::string_view::npos;
  std::uint64_t places_ = 0;
};

// Where a keyword that the end of the text cuts off begins, at or after `from`: the first
// "%" among the last few characters that the rest of the text could still complete to a
// keyword. The end of the text when there is none.
std::size_t start_of_cut_keyword(std::string_view text, std::size_t from) {
  constexpr std::size_t longest_cut = 8;  // "%include" of "%include "
  std::size_t at = std::max(from, text.size() - std::min(text.size(), longest_cut));
  for (; at < text.size(); ++at) {
    if (text[at] != '%') continue;
    std::string_view rest = text.substr(at);
    for (std::string_view keyword : directive_keywords) {
      if (keyword.size() > rest.size() && keyword.starts_with(rest)) return at;
    }
  }
  return text.size();
}

// Scans `text` from `position` through the next directive with `finder`, as
// scan_through_next_directive does.
inline bool scan_through_next(scan_context& context, keyword_finder<block_filter::quick>& finder,
                              std::string_view text, std::size_t& position) {
  std::size_t keyword = no_keyword;
  std::size_t at = finder.next(position, keyword);
  if (at == std::string_view::npos) {
    std::size_t end = context.more_may_follow ? start_of_cut_keyword(text, position) : text.size();
    output_stream.write(text.substr(position, end - position));
    position = end;
    if (end != text.size()) context.needs_more = true;
    return false;
  }
  // The finder gives a place at or after `position`, inside the text.
  output_stream.write(std::string_view(text.data() + position, at - position));
  position = at + directive_keywords[keyword].size();
  const directive_handler& handler = context.handlers[keyword];
  // The shortcut takes what needs no more than the text (a run of plain invocations), and
  // leaves the rest, such as a directive that waits for more text, to the full handler.
  if (handler.try_quick != nullptr && handler.try_quick(text, position)) return true;
  handler(context, text, position);
  if (context.needs_more) {
    position = at;
    return false;
  }
  return true;
}

}  // namespace

bool scan_through_next_directive(scan_context& context, std::string_view text,
                                 std::size_t& position) {
  keyword_finder<block_filter::quick> finder(text);
  return scan_through_next(context, finder, text, position);
}

std::size_t find_first_of_pair(std::string_view text, char a, char b) {
  const char* data = text.data();
  std::size_t at = 0;
#ifdef SPLYX_HAVE_SSE2
  // Sixteen bytes at a time: what is looked for mostly stands in the first sixteen.
  for (; at + 16 <= text.size(); at += 16) {
    auto found = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(equal_bytes(data + at, a), equal_bytes(data + at, b))));
    if (found != 0) return at + static_cast<std::size_t>(std::countr_zero(found));
  }
#endif
  for (; at < text.size(); ++at) {
    if (data[at] == a || data[at] == b) return at;
  }
  return std::string_view::npos;
}

std::size_t plain_prefix(std::string_view text, bool more_may_follow) {
  std::size_t keyword = no_keyword;
  std::size_t at = keyword_finder<block_filter::thorough>(text).next(0, keyword);
  if (at != std::string_view::npos) return at;
  return more_may_follow ? start_of_cut_keyword(text, 0) : text.size();
}

bool holds_directive(std::string_view text) {
  std::size_t keyword = no_keyword;
  return keyword_finder<block_filter::thorough>(text).next(0, keyword) != std::string_view::npos;
}

void scan_text(scan_context& context, std::string_view text, std::size_t& position) {
  context.memo = {};
  keyword_finder<block_filter::quick> finder(text);
  while (scan_through_next(context, finder, text, position)) {
  }
}

}  // namespace splyx
