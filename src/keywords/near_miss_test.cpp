// The near-miss detector, with its cases made from the keywords themselves, so that a keyword
// changed in base/keywords.h is checked against a detector that must have changed with it;
// and its vector search against a judgement of every "%" alone.
#include "keywords/near_miss.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "support/placed_text.h"

namespace splyx {
namespace {

using splyx::testing::placed_text;

char other_case(char letter) {
  auto byte = static_cast<unsigned char>(letter);
  return static_cast<char>(std::isupper(byte) ? std::tolower(byte) : std::toupper(byte));
}

// Every word one slip away from `letters`: a letter changed, left out, added or swapped with
// its neighbour, or put in the other case; and all of them in the other case.
std::vector<std::string> slips_of(std::string_view letters) {
  const std::string word(letters);
  std::vector<std::string> slips;
  for (std::size_t at = 0; at <= word.size(); ++at) {
    slips.push_back(std::string(word).insert(at, 1, 'x'));
    if (at == word.size()) continue;
    slips.push_back(std::string(word).erase(at, 1));
    std::string changed = word;
    changed[at] = 'x';
    slips.push_back(changed);
    changed[at] = other_case(word[at]);
    slips.push_back(changed);
    if (at + 1 < word.size() && word[at] != word[at + 1]) {
      std::string swapped = word;
      std::swap(swapped[at], swapped[at + 1]);
      slips.push_back(swapped);
    }
  }
  std::string whole_other_case = word;
  for (char& letter : whole_other_case)
    letter = other_case(letter);
  slips.push_back(whole_other_case);
  return slips;
}

// What near_miss_at judges of `text` at its start.
near_miss judged(std::string_view text) {
  return near_miss_at(text, 0);
}

TEST(NearMissTest, EachSlipOfTheIncludeKeywordIsANearMiss) {
  const std::string_view letters = letters_of(include_keyword);
  const char end = include_keyword.back();
  for (const std::string& slip : slips_of(letters)) {
    SCOPED_TRACE("word: " + slip);
    EXPECT_EQ(judged("%" + slip + end + "name%"), near_miss::include);
    // A word between two "%" is a variable of batch files.
    EXPECT_EQ(judged("%" + slip + "%"), near_miss::none);
  }
  // The letters in any case, with another byte where the keyword ends.
  for (std::string word : {std::string(letters), slips_of(letters).back()}) {
    EXPECT_EQ(judged("%" + word + "\tname%"), near_miss::include) << word;
    EXPECT_EQ(judged("%" + word + "/name%"), near_miss::include) << word;
  }
  EXPECT_EQ(judged(std::string(include_keyword) + "name%"), near_miss::none);
  // Two slips are too far, and the end of the text leaves the word unjudged.
  EXPECT_EQ(judged("%" + std::string(letters.substr(2)) + end + "name%"), near_miss::none);
  EXPECT_EQ(judged("%" + std::string(letters.substr(1))), near_miss::none);
}

// The define and invoke keywords are near missed only by their letters in another case.
TEST(NearMissTest, TheMacroKeywordsInAnotherCaseAreNearMisses) {
  const std::pair<std::string_view, near_miss> keywords[] = {{define_keyword, near_miss::define},
                                                             {invoke_keyword, near_miss::invoke}};
  for (const auto& [keyword, kind] : keywords) {
    const std::string_view letters = letters_of(keyword);
    const char end = keyword.back();
    // Every mix of cases: bit i of `cases` puts letter i in the other case.
    for (unsigned cases = 0; cases < 1u << letters.size(); ++cases) {
      std::string word(letters);
      for (std::size_t at = 0; at < word.size(); ++at) {
        if ((cases >> at & 1u) != 0) word[at] = other_case(word[at]);
      }
      SCOPED_TRACE("word: " + word);
      EXPECT_EQ(judged("%" + word + end + "a:b:%"), cases == 0 ? near_miss::none : kind);
    }
    EXPECT_EQ(judged("%x" + std::string(letters) + end + "a%"), near_miss::none) << keyword;
    EXPECT_EQ(judged("%" + std::string(letters) + "%"), near_miss::none) << keyword;
  }
  // The date keyword has no near misses: a word between two "%" is a variable.
  const std::string date_in_lower_case = "%" + slips_of(letters_of(date_keyword)).back() + "%";
  EXPECT_EQ(judged(date_in_lower_case), near_miss::none);
}

// Pieces of text full of "%": near misses, keywords, formats and percentages, and words that
// come close to all of them.
std::string random_text(std::mt19937& random, std::size_t size) {
  std::vector<std::string> pieces = {"%",   "%%",  "100% ", "%d %s", "%PATH%", "%i",       "%in ",
                                     "%n ", "%d,", "%x,y",  " ",     "ab",     "\n",       "inc",
                                     "%Dm", "%m",  ",",     "%DATE", "%date%", "%INCLUDE%"};
  for (std::string_view keyword : directive_keywords) {
    pieces.emplace_back(keyword);
    for (const std::string& slip : slips_of(letters_of(keyword)))
      pieces.push_back("%" + slip + keyword.back());
  }
  std::string text;
  while (text.size() < size)
    text += pieces[random() % pieces.size()];
  text.resize(size);
  return text;
}

// The vector search turns away blocks at once: it must still stop at every place that the
// judgement of each "%" alone calls a near miss, and at no other, wherever the text stands in
// memory and wherever its end falls.
TEST(NearMissTest, TheSearchFindsWhatAJudgementOfEachPlaceFinds) {
  std::mt19937 random(2027);
  for (int round = 0; round < 400; ++round) {
    const std::string text = random_text(random, random() % 700);
    std::vector<std::size_t> expected;
    for (std::size_t at = 0; at < text.size(); ++at) {
      if (text[at] == '%' && near_miss_at(text, at) != near_miss::none) expected.push_back(at);
    }
    for (std::size_t offset : {0u, 1u, 13u, 31u}) {
      placed_text placed(text, offset);
      std::vector<std::size_t> found;
      near_miss kind = near_miss::none;
      for (std::size_t at = next_near_miss(placed.text(), 0, text.size(), kind);
           at != std::string_view::npos;
           at = next_near_miss(placed.text(), at + 1, text.size(), kind)) {
        EXPECT_EQ(kind, near_miss_at(text, at)) << "at " << at;
        found.push_back(at);
      }
      ASSERT_EQ(found, expected) << "offset " << offset << ", text: " << text;
    }
  }
}

}  // namespace
}  // namespace splyx
