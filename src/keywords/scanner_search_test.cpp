// The vector search for keywords against a search one byte at a time: on random text and on
// near misses around a keyword, wherever the text stands in memory and wherever the judged
// blocks end, in every form: the portable vectors of several widths, whose lanes are plain
// bytes, and every instruction set that the processor runs.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "keywords/directive_search.h"
#include "keywords/keyword_search.h"
#include "keywords/near_miss.h"
#include "platform/byte_vectors.h"
#include "support/placed_text.h"
#include "support/test_support.h"
#include "text/scanner.h"

namespace splyx {
namespace {

using keyword_search::block_filter;
using keyword_search::block_read_ahead;
using splyx::testing::output_capture;
using splyx::testing::placed_text;

// The widest block that a form here judges: the texts put a keyword at every place of the
// first two blocks of this size and in front of every end.
constexpr std::size_t largest_block = 64;

// Where plain_prefix must stop, found byte by byte: at the first keyword, or, when more may
// follow, at the first "%" from which the rest of the text could still grow into one.
std::size_t plain_prefix_by_bytes(std::string_view text, bool more_may_follow) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    std::string_view rest = text.substr(at);
    for (std::string_view keyword : directive_keywords) {
      if (rest.starts_with(keyword)) return at;
      if (more_may_follow && keyword.size() > rest.size() && keyword.starts_with(rest)) return at;
    }
  }
  return text.size();
}

// The places of the keywords that a scan meets, found byte by byte: a keyword's bytes are
// consumed, and the search goes on after them.
std::vector<std::size_t> keyword_places_by_bytes(std::string_view text) {
  std::vector<std::size_t> places;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = 0;
    for (std::string_view keyword : directive_keywords) {
      if (text.substr(at).starts_with(keyword)) length = keyword.size();
    }
    if (length == 0) {
      ++at;
    } else {
      places.push_back(at);
      at += length;
    }
  }
  return places;
}

// Notes in `places` where its keyword began; the scan goes on right after the keyword.
class place_noter final : public directive_handler {
 public:
  place_noter(std::vector<std::size_t>& places, std::string_view keyword)
      : places_(&places), keyword_size_(keyword.size()) {}
  void handle(scan_context&, std::string_view, std::size_t& position) const override {
    places_->push_back(position - keyword_size_);
  }

 private:
  std::vector<std::size_t>* places_;
  std::size_t keyword_size_;
};

std::vector<std::size_t> keyword_places_by_scan(std::string_view text) {
  std::vector<std::size_t> places;
  const place_noter include(places, include_keyword), date(places, date_keyword),
      define(places, define_keyword), invoke(places, invoke_keyword);
  const handler_table noting_handlers{{include_keyword, include},
                                      {date_keyword, date},
                                      {define_keyword, define},
                                      {invoke_keyword, invoke}};
  run_state run;
  output_capture output(run);
  input_file file;
  scan_context context{run, file, noting_handlers};
  std::size_t position = 0;
  scan_text(context, text, position);
  return places;
}

// The places of the keywords that a keyword_finder meets, going on after each keyword as a
// scan does, as a kernel.
template <block_filter filter, std::size_t block>
struct finder_places {
  template <typename bytes>
  static std::vector<std::size_t> run(std::string_view text) {
    keyword_search::keyword_finder<filter, keyword_search::near_misses::passed, bytes, block>
        finder(text);
    std::vector<std::size_t> places;
    std::size_t keyword = keyword_search::no_keyword;
    for (std::size_t from = 0;;) {
      std::size_t at = finder.next(from, keyword);
      if (at == std::string_view::npos) return places;
      places.push_back(at);
      from = at + directive_keywords[keyword].size();
    }
  }
};

// Where a search that finds near misses stops: at a keyword (its index) or at a near miss
// (no_keyword, and its kind).
struct stop {
  std::size_t at;
  std::size_t keyword;
  near_miss missed;
  bool operator==(const stop&) const = default;
};

std::ostream& operator<<(std::ostream& out, const stop& s) {
  return out << s.at << (s.keyword == keyword_search::no_keyword ? " near miss " : " keyword ")
             << (s.keyword == keyword_search::no_keyword ? static_cast<int>(s.missed)
                                                         : static_cast<int>(s.keyword));
}

// The stops of a search that finds near misses, found byte by byte: each keyword, whose bytes
// are consumed, and each "%" that near_miss_at judges one, up to one that it leaves undecided.
std::vector<stop> stops_by_bytes(std::string_view text, text_edges edges) {
  std::vector<stop> stops;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t keyword = keyword_search::keyword_by_bytes(text, at);
    if (keyword != keyword_search::no_keyword) {
      stops.push_back({at, keyword, near_miss::none});
      at += directive_keywords[keyword].size();
      continue;
    }
    near_miss missed = text[at] == '%' ? near_miss_at(text, at, edges) : near_miss::none;
    if (missed != near_miss::none) stops.push_back({at, keyword, missed});
    if (missed == near_miss::cut_off) break;
    ++at;
  }
  return stops;
}

// The stops of a keyword_finder that finds near misses, going on after each as a scan does,
// as a kernel.
template <block_filter filter, std::size_t block>
struct finder_stops {
  template <typename bytes>
  static std::vector<stop> run(std::string_view text, text_edges edges) {
    keyword_search::keyword_finder<filter, keyword_search::near_misses::found, bytes, block> finder(
        text, edges);
    std::vector<stop> stops;
    std::size_t keyword = keyword_search::no_keyword;
    for (std::size_t from = 0;;) {
      std::size_t at = finder.next(from, keyword);
      if (at == std::string_view::npos) return stops;
      bool is_keyword = keyword != keyword_search::no_keyword;
      stops.push_back({at, keyword, is_keyword ? near_miss::none : finder.missed()});
      if (!is_keyword && finder.missed() == near_miss::cut_off) return stops;
      from = is_keyword ? at + directive_keywords[keyword].size() : at + 1;
    }
  }
};

// One form of the search: its vectors and the size of its blocks.
struct search_form {
  std::string name;
  std::function<std::vector<std::size_t>(std::string_view)> places;
  std::function<std::vector<stop>(std::string_view, text_edges)> stops;
};

template <block_filter filter, typename bytes, std::size_t block>
search_form portable_form() {
  return {
      "portable vectors of " + std::to_string(bytes::size) + ", blocks of " + std::to_string(block),
      finder_places<filter, block>::template run<bytes>,
      finder_stops<filter, block>::template run<bytes>};
}

template <block_filter filter, std::size_t block>
search_form form_of(instruction_set set) {
  return {std::string(set == instruction_set::avx2 ? "AVX2" : "baseline") + ", blocks of " +
              std::to_string(block),
          [set](std::string_view text) {
            return platform::run_with<finder_places<filter, block>>(set, text);
          },
          [set](std::string_view text, text_edges edges) {
            return platform::run_with<finder_stops<filter, block>>(set, text, edges);
          }};
}

// The sets that this processor runs, asked once.
std::vector<instruction_set> runnable_sets() {
  std::vector<instruction_set> sets = {instruction_set::baseline};
  if (widest_instruction_set() == instruction_set::avx2) {
    sets.push_back(instruction_set::avx2);
  } else {
    std::cout << "This build or processor has no AVX2 form: it is not tested.\n";
  }
  return sets;
}

template <block_filter filter>
std::vector<search_form> search_forms(const std::vector<instruction_set>& sets) {
  static_assert(largest_block == keyword_search::default_block);
  std::vector<search_form> forms = {
      portable_form<filter, platform::portable_bytes<16>, 16>(),
      portable_form<filter, platform::portable_bytes<16>, 64>(),
      portable_form<filter, platform::portable_bytes<32>, 32>(),
      portable_form<filter, platform::portable_bytes<64>, 64>(),
  };
  for (instruction_set set : sets) {
    forms.push_back(form_of<filter, 32>(set));
    forms.push_back(form_of<filter, largest_block>(set));
  }
  return forms;
}

// Each keyword with one byte changed, a letter's case among them ("%Include "), and each of
// its beginnings alone: the places that a vector judgement must turn away.
std::vector<std::string> near_misses() {
  std::vector<std::string> misses;
  for (std::string_view keyword : directive_keywords) {
    for (std::size_t length = 1; length < keyword.size(); ++length) {
      misses.emplace_back(keyword.substr(0, length));
    }
    for (std::size_t at = 1; at < keyword.size(); ++at) {
      char other_case = static_cast<char>(std::isupper(static_cast<unsigned char>(keyword[at]))
                                              ? std::tolower(keyword[at])
                                              : std::toupper(keyword[at]));
      for (char replacement : {'x', '%', ' ', other_case}) {
        std::string miss(keyword);
        if (miss[at] == replacement) continue;
        miss[at] = replacement;
        misses.push_back(miss);
      }
    }
  }
  return misses;
}

// Texts that put each keyword at every place of the first blocks and before every end, in
// near misses; each keyword cut off by the end after every length of text; and random texts
// of the keywords' characters.
std::vector<std::string> test_texts() {
  const std::vector<std::string> misses = near_misses();
  std::vector<std::string> texts;
  std::mt19937 random(2026);
  auto near_miss_text = [&](std::size_t size) {
    std::string text;
    while (text.size() < size) {
      text += random() % 3 == 0 ? std::string("ab") : misses[random() % misses.size()];
    }
    text.resize(size);
    return text;
  };
  const std::size_t most_before = 2 * largest_block + block_read_ahead + 2;
  for (std::string_view keyword : directive_keywords) {
    for (std::size_t before = 0; before <= most_before; ++before) {
      for (std::size_t after : {0u, 1u, 2u, 5u, 8u, 9u, 40u}) {
        texts.push_back(near_miss_text(before) + std::string(keyword) + near_miss_text(after));
      }
      for (std::size_t length = 1; length < keyword.size(); ++length) {
        texts.push_back(near_miss_text(before) + std::string(keyword.substr(0, length)));
      }
    }
  }
  for (std::size_t size = 0; size <= 3 * largest_block + block_read_ahead; ++size)
    texts.push_back(near_miss_text(size));
  std::string alphabet = "x\n";
  for (std::string_view keyword : directive_keywords)
    alphabet += keyword;
  for (int count = 0; count < 3000; ++count) {
    std::string text(random() % 300, ' ');
    for (char& c : text)
      c = alphabet[random() % alphabet.size()];
    texts.push_back(text);
  }
  return texts;
}

TEST(ScannerSearchTest, PlainPrefixStopsWhereASearchByBytesStops) {
  const std::vector<instruction_set> sets = runnable_sets();
  for (const std::string& text : test_texts()) {
    const std::size_t whole = plain_prefix_by_bytes(text, false);
    const std::size_t cut = plain_prefix_by_bytes(text, true);
    for (std::size_t offset = 0; offset < 32; ++offset) {
      placed_text placed(text, offset);
      for (instruction_set set : sets) {
        ASSERT_EQ(plain_prefix_with(set, placed.text(), false), whole)
            << "text: " << text << " offset " << offset << " set " << static_cast<int>(set);
        ASSERT_EQ(plain_prefix_with(set, placed.text(), true), cut)
            << "text: " << text << " offset " << offset << " set " << static_cast<int>(set);
      }
    }
    ASSERT_EQ(holds_directive(text), whole != text.size()) << "text: " << text;
  }
}

TEST(ScannerSearchTest, EveryFormOfEitherFilterMeetsTheKeywordsThatASearchByBytesMeets) {
  const std::vector<instruction_set> sets = runnable_sets();
  const std::vector<std::pair<std::string, std::vector<search_form>>> filters = {
      {"quick", search_forms<block_filter::quick>(sets)},
      {"thorough", search_forms<block_filter::thorough>(sets)}};
  for (const std::string& text : test_texts()) {
    const std::vector<std::size_t> expected = keyword_places_by_bytes(text);
    for (std::size_t offset : {0u, 1u, 7u, 31u}) {
      placed_text placed(text, offset);
      for (const auto& [filter, forms] : filters) {
        for (const search_form& form : forms) {
          ASSERT_EQ(form.places(placed.text()), expected)
              << "text: " << text << " offset " << offset << ", " << filter << " filter, "
              << form.name;
        }
      }
    }
  }
}

// Texts full of near misses of every kind and of what comes close to them, closed or not,
// among keywords, formats, batch variables and escapes.
std::vector<std::string> near_miss_texts() {
  std::vector<std::string> pieces = {"%Include a%",
                                     "%includ a.txt%",
                                     "%xnclude a%",
                                     "%niclude a%",
                                     "%includex.txt%",
                                     "%INCLUDE_PATH%",
                                     "%include\tb%",
                                     "%include%",
                                     "%INCLUDE%",
                                     "%m,name%",
                                     "%m, x%",
                                     "%dm,a:b:%",
                                     "%Dm,a:b",
                                     "%%m,x%",
                                     "\\%Include x%",
                                     "%d%m,%Y",
                                     "%m,",
                                     "%Include",
                                     "%d %s",
                                     "100% ",
                                     "%i",
                                     "%n ",
                                     "%",
                                     "%%",
                                     ":",
                                     ",",
                                     "%",
                                     " ",
                                     "\n",
                                     "x",
                                     "ab",
                                     "inc"};
  for (std::string_view keyword : directive_keywords)
    pieces.emplace_back(keyword);
  std::mt19937 random(2028);
  std::vector<std::string> texts;
  for (int count = 0; count < 1500; ++count) {
    std::string text;
    const std::size_t size = random() % 400;
    while (text.size() < size)
      text += pieces[random() % pieces.size()];
    texts.push_back(text);
  }
  return texts;
}

// A search that finds near misses stops where a judgement of each place stops, in every form,
// wherever the text stands in memory, whatever its edges.
TEST(ScannerSearchTest, EveryFormThatFindsNearMissesStopsWhereAJudgementOfEachPlaceStops) {
  const std::vector<instruction_set> sets = runnable_sets();
  const std::vector<std::pair<std::string, std::vector<search_form>>> filters = {
      {"quick", search_forms<block_filter::quick>(sets)},
      {"thorough", search_forms<block_filter::thorough>(sets)}};
  std::vector<std::string> texts = test_texts();
  for (std::string& text : near_miss_texts())
    texts.push_back(std::move(text));
  const text_edges edges_tried[] = {{'\n', false}, {'\n', true}, {'%', true}, {'\\', false}};
  for (const std::string& text : texts) {
    for (text_edges edges : edges_tried) {
      const std::vector<stop> expected = stops_by_bytes(text, edges);
      for (std::size_t offset : {0u, 1u, 31u}) {
        placed_text placed(text, offset);
        for (const auto& [filter, forms] : filters) {
          for (const search_form& form : forms) {
            ASSERT_EQ(form.stops(placed.text(), edges), expected)
                << "text: " << text << " offset " << offset << ", " << filter << " filter, "
                << form.name << ", before " << edges.before
                << (edges.more_may_follow ? ", more" : "");
          }
        }
      }
    }
  }
}

// The plain text before the first stop of a search that finds near misses: a view of a file
// is written up to there.
TEST(ScannerSearchTest, PrefixBeforeANearMissEndsAtTheFirstStop) {
  const std::vector<instruction_set> sets = runnable_sets();
  for (const std::string& text : near_miss_texts()) {
    for (bool more : {false, true}) {
      const text_edges edges{'\n', more};
      const std::vector<stop> stops = stops_by_bytes(text, edges);
      const std::size_t expected = !stops.empty() ? stops.front().at
                                   : more         ? plain_prefix_by_bytes(text, true)
                                                  : text.size();
      placed_text placed(text, 5);
      for (instruction_set set : sets) {
        ASSERT_EQ(prefix_before_near_miss_with(set, placed.text(), edges), expected)
            << "text: " << text << (more ? ", more may follow" : "") << " set "
            << static_cast<int>(set);
      }
    }
  }
}

TEST(ScannerSearchTest, ScanMeetsTheKeywordsThatASearchByBytesMeets) {
  for (const std::string& text : test_texts()) {
    const std::vector<std::size_t> expected = keyword_places_by_bytes(text);
    for (std::size_t offset : {0u, 1u, 7u, 31u}) {
      placed_text placed(text, offset);
      ASSERT_EQ(keyword_places_by_scan(placed.text()), expected)
          << "text: " << text << " offset " << offset;
    }
  }
}

// The whole judgement of one block, in the vectors of `set`: exactly the places where a
// keyword begins, so that no near miss costs keyword_at's branch.
TEST(ScannerSearchTest, WholeJudgementOfABlockGivesExactlyThePlacesOfKeywords) {
  const std::vector<instruction_set> sets = runnable_sets();
  using whole_judgement = keyword_search::keyword_places_of_block<largest_block>;
  for (const std::string& text : test_texts()) {
    placed_text placed(text, 0);
    const char* data = placed.text().data();
    for (std::size_t start = 0; start + largest_block + block_read_ahead <= text.size();
         start += 7) {
      std::uint64_t expected = 0;
      for (std::size_t place = 0; place < largest_block; ++place) {
        if (keyword_search::keyword_by_bytes(text, start + place) != keyword_search::no_keyword)
          expected |= std::uint64_t{1} << place;
      }
      ASSERT_EQ(whole_judgement::run<platform::portable_bytes<16>>(data + start), expected)
          << "text: " << text << " block at " << start << ", portable vectors";
      for (instruction_set set : sets) {
        ASSERT_EQ(platform::run_with<whole_judgement>(set, data + start), expected)
            << "text: " << text << " block at " << start << " set " << static_cast<int>(set);
      }
    }
  }
}

// Whether the rough judgement lets a place of the block at `at` through, as a kernel.
struct rough_judgement {
  template <typename bytes>
  static bool run(const char* at) {
    return keyword_search::block_has_place_passing<bytes, largest_block,
                                                   keyword_search::rough_checks>(at);
  }
};

// Whether the rough judgement of a search that finds near misses lets a place of the block at
// `at` through, as a kernel.
struct watched_rough_judgement {
  template <typename bytes>
  static bool run(const char* at) {
    return keyword_search::block_has_place_passing<bytes, largest_block,
                                                   keyword_search::watched_rough_checks,
                                                   keyword_search::near_misses::found>(at);
  }
};

// The rough judgement is there to turn away, with little work, blocks of the near misses that
// text full of "%" has; any that passed would cost the whole judgement. A search that finds
// near misses lets through what may be one, and nothing else of the same text.
TEST(ScannerSearchTest, RoughJudgementTurnsAwayBlocksOfCommonNearMisses) {
  const std::vector<instruction_set> sets = runnable_sets();
  for (std::string_view miss : {"%DATE ", "%DAT %D ", "%include% ", "%Include x%", "%DM %M %D ",
                                "%d %s 100% ", "%dm,x:y:% %m,x% ", "50% off %D %DAT "}) {
    std::string text;
    while (text.size() < largest_block + block_read_ahead)
      text += miss;
    const bool may_be_a_near_miss = miss == "%Include x%" || miss == "%dm,x:y:% %m,x% ";
    ASSERT_FALSE(rough_judgement::run<platform::portable_bytes<16>>(text.data())) << text;
    ASSERT_EQ(watched_rough_judgement::run<platform::portable_bytes<16>>(text.data()),
              may_be_a_near_miss)
        << text;
    for (instruction_set set : sets) {
      ASSERT_FALSE(platform::run_with<rough_judgement>(set, text.data()))
          << text << " set " << static_cast<int>(set);
      ASSERT_EQ(platform::run_with<watched_rough_judgement>(set, text.data()), may_be_a_near_miss)
          << text << " set " << static_cast<int>(set);
    }
  }
}

}  // namespace
}  // namespace splyx
