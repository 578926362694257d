// The vector search for keywords against a search one byte at a time: on random text and on
// near misses around a keyword, wherever the text stands in memory and wherever the judged
// blocks end, with every instruction set that the processor runs.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "text/scanner.h"

namespace splyx {
namespace {

using splyx::testing::output_capture;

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

// Each keyword with one byte changed, and each of its beginnings alone: the places that a
// vector judgement must turn away.
std::vector<std::string> near_misses() {
  std::vector<std::string> misses;
  for (std::string_view keyword : directive_keywords) {
    for (std::size_t length = 1; length < keyword.size(); ++length) {
      misses.emplace_back(keyword.substr(0, length));
    }
    for (std::size_t at = 1; at < keyword.size(); ++at) {
      for (char replacement : {'x', '%', ' '}) {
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
// near misses; and random texts of the keywords' characters.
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
  for (std::string_view keyword : directive_keywords) {
    for (std::size_t before = 0; before <= 140; ++before) {
      for (std::size_t after : {0u, 1u, 2u, 5u, 8u, 9u, 40u}) {
        texts.push_back(near_miss_text(before) + std::string(keyword) + near_miss_text(after));
      }
    }
  }
  for (std::size_t size = 0; size <= 200; ++size)
    texts.push_back(near_miss_text(size));
  const std::string_view alphabet = "%%%%%includeDATEM, x\n";
  for (int count = 0; count < 3000; ++count) {
    std::string text(random() % 300, ' ');
    for (char& c : text)
      c = alphabet[random() % alphabet.size()];
    texts.push_back(text);
  }
  return texts;
}

// The text at `offset` bytes into an allocation that ends where it does, so that a read past
// its end is one that the sanitizers and valgrind see.
struct placed_text {
  std::unique_ptr<char[]> bytes;
  std::string_view text;
};

placed_text place(std::string_view text, std::size_t offset) {
  placed_text placed{std::make_unique<char[]>(offset + text.size()), {}};
  std::copy(text.begin(), text.end(), placed.bytes.get() + offset);
  placed.text = std::string_view(placed.bytes.get() + offset, text.size());
  return placed;
}

TEST(ScannerSearchTest, PlainPrefixStopsWhereASearchByBytesStops) {
  std::vector<instruction_set> sets = {instruction_set::baseline};
  if (widest_instruction_set() == instruction_set::avx2) sets.push_back(instruction_set::avx2);
  for (const std::string& text : test_texts()) {
    const std::size_t whole = plain_prefix_by_bytes(text, false);
    const std::size_t cut = plain_prefix_by_bytes(text, true);
    for (std::size_t offset = 0; offset < 32; ++offset) {
      placed_text placed = place(text, offset);
      for (instruction_set set : sets) {
        ASSERT_EQ(plain_prefix_with(set, placed.text, false), whole)
            << "text: " << text << " offset " << offset << " set " << static_cast<int>(set);
        ASSERT_EQ(plain_prefix_with(set, placed.text, true), cut)
            << "text: " << text << " offset " << offset << " set " << static_cast<int>(set);
      }
    }
    ASSERT_EQ(holds_directive(text), whole != text.size()) << "text: " << text;
  }
}

TEST(ScannerSearchTest, ScanMeetsTheKeywordsThatASearchByBytesMeets) {
  for (const std::string& text : test_texts()) {
    const std::vector<std::size_t> expected = keyword_places_by_bytes(text);
    for (std::size_t offset : {0u, 1u, 7u, 31u}) {
      placed_text placed = place(text, offset);
      ASSERT_EQ(keyword_places_by_scan(placed.text), expected)
          << "text: " << text << " offset " << offset;
    }
  }
}

}  // namespace
}  // namespace splyx
