// The near-miss detector, with its cases made from the keywords themselves, so that a keyword
// changed in base/keywords.h is checked against a detector that must have changed with it,
// and a table of the texts around a near miss that make it one or none. The search for them
// is tested with the keyword search (scanner_search_test.cpp).
#include "keywords/near_miss.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace splyx {
namespace {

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

// A place judged, and what the judgement must give.
struct judgement_case {
  std::string text;
  // Where the "%" judged stands.
  std::size_t at;
  text_edges edges;
  near_miss expected;
};

// A near miss is one only where the text goes on as the directive would have, closed on its
// line within the directive's limits, and where no other use of "%" explains it.
TEST(NearMissTest, ANearMissIsClosedAsTheDirectiveWouldBe) {
  const text_edges more{'\n', true};
  const std::string longest_name(invocation_name_limit - 1, 'n');
  const std::string longest_include(include_argument_limit - 2, 'f');
  const std::vector<judgement_case> cases = {
      // Closed on its line, with a name.
      {"%m,name%", 0, {}, near_miss::invoke},
      {"%m,name", 0, {}, near_miss::none},
      {"%m,name\n%", 0, {}, near_miss::none},
      {"%m,%", 0, {}, near_miss::none},
      {"%m," + longest_name + "%", 0, {}, near_miss::invoke},
      {"%m," + longest_name + "n%", 0, {}, near_miss::none},
      {"%dm,name:text:%", 0, {}, near_miss::define},
      {"%Dm, name:text:%", 0, {}, near_miss::define},
      {"%dm,name:text", 0, {}, near_miss::none},
      {"%dm,name:text:x%", 0, {}, near_miss::none},
      {"%dm,:text:%", 0, {}, near_miss::none},
      {"%dm,name\n:text:%", 0, {}, near_miss::none},
      {"%Include a.txt%", 0, {}, near_miss::include},
      {"%Include a.txt", 0, {}, near_miss::none},
      {"%Include a.txt\n%", 0, {}, near_miss::none},
      {"%Include  %", 0, {}, near_miss::none},
      {"%Include " + longest_include + "%", 0, {}, near_miss::include},
      {"%Include " + longest_include + "f%", 0, {}, near_miss::none},
      // The forgotten space: a name of no blank that is not a word of a variable.
      {"%includechapter1.txt%", 0, {}, near_miss::include},
      {"%includex.txt%", 0, {}, near_miss::include},
      {"%INCLUDEx.txt%", 0, {}, near_miss::include},
      {"%include/a.txt%", 0, {}, near_miss::include},
      {"%includex%", 0, {}, near_miss::none},
      {"%INCLUDE_PATH%", 0, {}, near_miss::none},
      {"%include_directories2%", 0, {}, near_miss::none},
      {"%include_directories()\\fP, \\fI\\%", 0, {}, near_miss::none},
      {"'%include', '%import'", 1, {}, near_miss::none},
      // Other uses of "%": the batch loop variable, troff's and TeX's escape, printf's and
      // strftime's formats.
      {"%%m,x%", 1, {}, near_miss::none},
      {"m,x%", 0, {'%', false}, near_miss::none},
      {"\\%Include x%", 1, {}, near_miss::none},
      {"%Include x%", 0, {'\\', false}, near_miss::none},
      {"%Include x%", 0, {'x', false}, near_miss::include},
      {"syslog(LOG_ERR, \"%m, retrying %d\");", 17, {}, near_miss::none},
      {"strftime(\"%d%m,%Y\")", 12, {}, near_miss::none},
      // Cut off by the end of the text: undecided where more may follow, none where not.
      {"%m,na", 0, more, near_miss::cut_off},
      {"%m", 0, more, near_miss::cut_off},
      {"%Includ", 0, more, near_miss::cut_off},
      {"%Include a.t", 0, more, near_miss::cut_off},
      {"%dm,a:b:", 0, more, near_miss::cut_off},
      {"%dm,a:b:", 0, {}, near_miss::none},
      {"%m,na\n", 0, more, near_miss::none},
      {"%m," + longest_name + "n", 0, more, near_miss::none},
      {"%Include " + longest_include + "f", 0, more, near_miss::none},
      {"%d ", 0, more, near_miss::none},
  };
  for (const judgement_case& c : cases) {
    EXPECT_EQ(near_miss_at(c.text, c.at, c.edges), c.expected)
        << c.text.substr(0, 60) << " at " << c.at;
  }
}

}  // namespace
}  // namespace splyx
