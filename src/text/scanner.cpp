#include "text/scanner.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/sse2.h"

// g++ and clang compile AVX2 code into single functions of a build that does not assume it;
// MSVC has no such attribute, and keeps to SSE2.
#if defined(SPLYX_HAVE_SSE2) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define SPLYX_HAVE_AVX2 1
#define SPLYX_AVX2 __attribute__((target("avx2")))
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
  // Exactly the places where a keyword begins, so that no near miss ("%DAT", "%DATE ",
  // "%include%") reaches keyword_at: for long stretches of plain text, where every place
  // that passes costs a branch that the processor cannot foresee. A rough test of a few
  // characters of each keyword turns nearly every block away with a third of the work of
  // testing all of them; only the blocks that pass it are tested whole.
  thorough,
  // The same judgement, 32 places a step, for processors with AVX2 (chosen at run time).
  thorough_avx2,
};

// How many bytes past its end the judgement of a block reads: the rest of a keyword that
// begins at its last place.
constexpr std::size_t block_read_ahead = directive_keywords[0].size() - 1;

static_assert(directive_keywords[0] == "%include " && directive_keywords[1] == "%DATE%" &&
              directive_keywords[2] == "%DM," && directive_keywords[3] == "%M,");

// The rough test looks for the "," after "%M" or "%DM", the "E%" of "%DATE%", and the "i"
// and "e " of "%include ", which tell it from "%Include x" and "%include%": characters that
// the near misses of printf formats and percentages rarely have where a keyword has them.
// The whole test comes apart from it, out of line: inlined, the compiler keeps the rough
// test's comparisons for it, more than the vector registers hold, and most blocks of plain
// text never need it.
#if defined(_MSC_VER) && !defined(__clang__)
#define SPLYX_OUT_OF_LINE __declspec(noinline)
#else
#define SPLYX_OUT_OF_LINE __attribute__((noinline))
#endif

#ifdef SPLYX_HAVE_SSE2
__m128i equal_bytes(const char* at, char c) {
  return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), _mm_set1_epi8(c));
}

// Bit i is set when the text at `at + i` may begin a keyword, as the quick filter judges.
// Reads 17 bytes.
std::uint32_t quick_places(const char* at) {
  __m128i next = _mm_or_si128(_mm_or_si128(equal_bytes(at + 1, 'i'), equal_bytes(at + 1, 'D')),
                              equal_bytes(at + 1, 'M'));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_and_si128(equal_bytes(at, '%'), next)));
}

// Byte i is set when the characters of the rough test stand where a keyword that begins at
// `at + i` has them. Reads 16 + block_read_ahead bytes.
__m128i rough_places(const char* at) {
  __m128i invoke_or_define =
      _mm_or_si128(_mm_and_si128(equal_bytes(at + 1, 'M'), equal_bytes(at + 2, ',')),
                   _mm_and_si128(equal_bytes(at + 2, 'M'), equal_bytes(at + 3, ',')));
  __m128i date = _mm_and_si128(equal_bytes(at + 4, 'E'), equal_bytes(at + 5, '%'));
  __m128i include = _mm_and_si128(
      equal_bytes(at + 1, 'i'), _mm_and_si128(equal_bytes(at + 7, 'e'), equal_bytes(at + 8, ' ')));
  return _mm_and_si128(equal_bytes(at, '%'),
                       _mm_or_si128(invoke_or_define, _mm_or_si128(date, include)));
}

// Bit i is set when a keyword begins at `at + i`. Reads 16 + block_read_ahead bytes.
std::uint32_t keyword_places(const char* at) {
  __m128i include = _mm_and_si128(
      _mm_and_si128(_mm_and_si128(equal_bytes(at + 1, 'i'), equal_bytes(at + 2, 'n')),
                    _mm_and_si128(equal_bytes(at + 3, 'c'), equal_bytes(at + 4, 'l'))),
      _mm_and_si128(_mm_and_si128(equal_bytes(at + 5, 'u'), equal_bytes(at + 6, 'd')),
                    _mm_and_si128(equal_bytes(at + 7, 'e'), equal_bytes(at + 8, ' '))));
  __m128i date = _mm_and_si128(_mm_and_si128(equal_bytes(at + 2, 'A'), equal_bytes(at + 3, 'T')),
                               _mm_and_si128(equal_bytes(at + 4, 'E'), equal_bytes(at + 5, '%')));
  __m128i define = _mm_and_si128(equal_bytes(at + 2, 'M'), equal_bytes(at + 3, ','));
  __m128i invoke = _mm_and_si128(equal_bytes(at + 1, 'M'), equal_bytes(at + 2, ','));
  __m128i any = _mm_or_si128(_mm_or_si128(include, invoke),
                             _mm_and_si128(equal_bytes(at + 1, 'D'), _mm_or_si128(date, define)));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_and_si128(equal_bytes(at, '%'), any)));
}

// Bit i is set when a keyword begins at `at + i`, for the 64 places at `at`. Reads
// 64 + block_read_ahead bytes.
SPLYX_OUT_OF_LINE std::uint64_t keyword_places_of_block(const char* at) {
  std::uint64_t places = 0;
  for (int part = 0; part < 4; ++part) {
    places |= std::uint64_t{keyword_places(at + 16 * part)} << (16 * part);
  }
  return places;
}

#ifdef SPLYX_HAVE_AVX2
SPLYX_AVX2 __m256i equal_bytes_avx2(const char* at, char c) {
  return _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)),
                           _mm256_set1_epi8(c));
}

// As rough_places, 32 places at a time. Reads 32 + block_read_ahead bytes.
SPLYX_AVX2 __m256i rough_places_avx2(const char* at) {
  __m256i invoke_or_define = _mm256_or_si256(
      _mm256_and_si256(equal_bytes_avx2(at + 1, 'M'), equal_bytes_avx2(at + 2, ',')),
      _mm256_and_si256(equal_bytes_avx2(at + 2, 'M'), equal_bytes_avx2(at + 3, ',')));
  __m256i date = _mm256_and_si256(equal_bytes_avx2(at + 4, 'E'), equal_bytes_avx2(at + 5, '%'));
  __m256i include = _mm256_and_si256(
      equal_bytes_avx2(at + 1, 'i'),
      _mm256_and_si256(equal_bytes_avx2(at + 7, 'e'), equal_bytes_avx2(at + 8, ' ')));
  return _mm256_and_si256(equal_bytes_avx2(at, '%'),
                          _mm256_or_si256(invoke_or_define, _mm256_or_si256(date, include)));
}

// Byte i is set when a keyword begins at `at + i`. Reads 32 + block_read_ahead bytes.
SPLYX_AVX2 __m256i keyword_places_avx2(const char* at) {
  __m256i include = _mm256_and_si256(
      _mm256_and_si256(
          _mm256_and_si256(equal_bytes_avx2(at + 1, 'i'), equal_bytes_avx2(at + 2, 'n')),
          _mm256_and_si256(equal_bytes_avx2(at + 3, 'c'), equal_bytes_avx2(at + 4, 'l'))),
      _mm256_and_si256(
          _mm256_and_si256(equal_bytes_avx2(at + 5, 'u'), equal_bytes_avx2(at + 6, 'd')),
          _mm256_and_si256(equal_bytes_avx2(at + 7, 'e'), equal_bytes_avx2(at + 8, ' '))));
  __m256i date = _mm256_and_si256(
      _mm256_and_si256(equal_bytes_avx2(at + 2, 'A'), equal_bytes_avx2(at + 3, 'T')),
      _mm256_and_si256(equal_bytes_avx2(at + 4, 'E'), equal_bytes_avx2(at + 5, '%')));
  __m256i define = _mm256_and_si256(equal_bytes_avx2(at + 2, 'M'), equal_bytes_avx2(at + 3, ','));
  __m256i invoke = _mm256_and_si256(equal_bytes_avx2(at + 1, 'M'), equal_bytes_avx2(at + 2, ','));
  __m256i any = _mm256_or_si256(
      _mm256_or_si256(include, invoke),
      _mm256_and_si256(equal_bytes_avx2(at + 1, 'D'), _mm256_or_si256(date, define)));
  return _mm256_and_si256(equal_bytes_avx2(at, '%'), any);
}

// As keyword_places_of_block, with AVX2.
SPLYX_AVX2 SPLYX_OUT_OF_LINE std::uint64_t keyword_places_of_block_avx2(const char* at) {
  return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(keyword_places_avx2(at)))} |
         std::uint64_t{
             static_cast<std::uint32_t>(_mm256_movemask_epi8(keyword_places_avx2(at + 32)))}
             << 32;
}

// As keyword_like_block for the thorough filter, with AVX2.
SPLYX_AVX2 std::uint64_t keyword_block_avx2(const char* at) {
  __m256i rough = _mm256_or_si256(rough_places_avx2(at), rough_places_avx2(at + 32));
  if (_mm256_testz_si256(rough, rough)) return 0;
  return keyword_places_of_block_avx2(at);
}
#endif

// The keyword-like places of the 64 bytes at `at`, as `filter` judges them, one bit each.
// Reads 64 + block_read_ahead bytes.
template <block_filter filter>
std::uint64_t keyword_like_block(const char* at) {
  if constexpr (filter == block_filter::quick) {
    std::uint64_t places = 0;
    for (int part = 0; part < 4; ++part) {
      places |= std::uint64_t{quick_places(at + 16 * part)} << (16 * part);
    }
    return places;
  } else if constexpr (filter == block_filter::thorough) {
    __m128i rough = _mm_or_si128(_mm_or_si128(rough_places(at), rough_places(at + 16)),
                                 _mm_or_si128(rough_places(at + 32), rough_places(at + 48)));
    if (_mm_movemask_epi8(rough) == 0) return 0;
    return keyword_places_of_block(at);
  } else {
#ifdef SPLYX_HAVE_AVX2
    return keyword_block_avx2(at);
#else
    return keyword_like_block<block_filter::thorough>(at);
#endif
  }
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
  static constexpr std::size_t read_ahead = block_read_ahead;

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

// Scans `text` from `position` through the next directive with `finder`: writes the text
// before the keyword, calls its handler and returns true, with `position` where the handler
// left it. With no keyword left, writes the rest of the text and returns false; so it does,
// with `position` at the keyword, when `context.needs_more` is set. Out of line, as the
// compiler made it while a second caller had it: scan_text's loop is measured so.
SPLYX_OUT_OF_LINE bool scan_through_next(scan_context& context,
                                         keyword_finder<block_filter::quick>& finder,
                                         std::string_view text, std::size_t& position) {
  std::size_t keyword = no_keyword;
  std::size_t at = finder.next(position, keyword);
  if (at == std::string_view::npos) {
    std::size_t end = context.more_may_follow ? start_of_cut_keyword(text, position) : text.size();
    context.run.output_stream.write(text.substr(position, end - position));
    position = end;
    if (end != text.size()) context.needs_more = true;
    return false;
  }
  // The finder gives a place at or after `position`, inside the text.
  context.run.output_stream.write(std::string_view(text.data() + position, at - position));
  position = at + directive_keywords[keyword].size();
  const directive_handler& handler = context.handlers[keyword];
  // The shortcut takes what needs no more than the text (a run of plain invocations), and
  // leaves the rest, such as a directive that waits for more text, to the full handler.
  if (handler.has_shortcut && handler.try_quick(context, text, position)) return true;
  handler.handle(context, text, position);
  if (context.needs_more) {
    position = at;
    return false;
  }
  return true;
}

// The first keyword of `text`, with its index in `keyword`, or npos, found with the thorough
// filter.
std::size_t first_keyword_baseline(std::string_view text, std::size_t& keyword) {
  return keyword_finder<block_filter::thorough>(text).next(0, keyword);
}

#ifdef SPLYX_HAVE_AVX2
// As first_keyword_baseline, with AVX2. flatten compiles the finder and its judgement into
// this one function for AVX2: a call for each block would cost as much as judging it.
SPLYX_AVX2 __attribute__((flatten)) std::size_t first_keyword_avx2(std::string_view text,
                                                                   std::size_t& keyword) {
  return keyword_finder<block_filter::thorough_avx2>(text).next(0, keyword);
}
#endif

// The first keyword of `text`, found with the instructions of `set`.
std::size_t first_keyword(instruction_set set, std::string_view text, std::size_t& keyword) {
#ifdef SPLYX_HAVE_AVX2
  if (set == instruction_set::avx2) return first_keyword_avx2(text, keyword);
#endif
  static_cast<void>(set);
  return first_keyword_baseline(text, keyword);
}

}  // namespace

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

instruction_set widest_instruction_set() {
#ifdef SPLYX_HAVE_AVX2
  // The check reads the processor's identification once; plain_prefix asks once a view.
  static const bool has_avx2 = __builtin_cpu_supports("avx2");
  if (has_avx2) return instruction_set::avx2;
#endif
  return instruction_set::baseline;
}

std::size_t plain_prefix_with(instruction_set set, std::string_view text, bool more_may_follow) {
  std::size_t keyword = no_keyword;
  std::size_t at = first_keyword(set, text, keyword);
  if (at != std::string_view::npos) return at;
  return more_may_follow ? start_of_cut_keyword(text, 0) : text.size();
}

std::size_t plain_prefix(std::string_view text, bool more_may_follow) {
  return plain_prefix_with(widest_instruction_set(), text, more_may_follow);
}

bool holds_directive(std::string_view text) {
  std::size_t keyword = no_keyword;
  return first_keyword(widest_instruction_set(), text, keyword) != std::string_view::npos;
}

void scan_text(scan_context& context, std::string_view text, std::size_t& position) {
  context.memo = {};
  keyword_finder<block_filter::quick> finder(text);
  while (scan_through_next(context, finder, text, position)) {
  }
}

}  // namespace splyx
