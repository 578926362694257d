#include "text/scanner.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace splyx {
namespace {

using splyx::testing::output_capture;
using splyx::testing::scan_output;

// Handlers that show which keyword completed and where the scan stood, so that the scanner
// is checked apart from what the real directives do.
void mark_include(scan_context& context, std::string_view, std::size_t&) {
  context.run.output_stream.write("<I>");
}
void mark_date(scan_context& context, std::string_view, std::size_t&) {
  context.run.output_stream.write("<DATE>");
}
// Consumes the two characters after the keyword, to show that scanning resumes after them.
void mark_define(scan_context& context, std::string_view text, std::size_t& position) {
  context.run.output_stream.write("<DM:" + std::string(text.substr(position, 2)) + ">");
  position += 2;
}
// Consumes the rest of the text.
void mark_invoke(scan_context& context, std::string_view text, std::size_t& position) {
  context.run.output_stream.write("<M>");
  position = text.size();
}

const handler_table marking_handlers{{include_keyword, mark_include},
                                     {date_keyword, mark_date},
                                     {define_keyword, mark_define},
                                     {invoke_keyword, mark_invoke}};

std::string scan(std::string_view text) {
  run_state run;
  output_capture output(run);
  input_file file;
  scan_context context{run, file, marking_handlers};
  std::size_t position = 0;
  scan_text(context, text, position);
  EXPECT_EQ(position, text.size());
  EXPECT_FALSE(context.needs_more);
  return output.text();
}

struct scanner_case {
  std::string_view text;
  std::string_view expected;
};

TEST(ScannerTest, KeywordsAreFoundAndEverythingElseIsWrittenUnchanged) {
  const scanner_case cases[] = {
      {"plain text\n", "plain text\n"},
      {"", ""},
      {"100%\n", "100%\n"},
      {"%", "%"},
      {"%%DATE%", "%<DATE>"},
      {"%D%DATE%", "%D<DATE>"},
      {"%DAT\n", "%DAT\n"},
      {"x%DATE%y", "x<DATE>y"},
      {"%DATE%%DATE%", "<DATE><DATE>"},
      {"%DATE", "%DATE"},
      {"%D", "%D"},
      {"%DM", "%DM"},
      {"%DATE%,%D", "<DATE>,%D"},
      {"%date% %Date% %DATe%", "%date% %Date% %DATe%"},
      {"%include x%", "<I>x%"},
      {"%includex%", "%includex%"},
      {"%include\tx", "%include\tx"},
      {"%Include x", "%Include x"},
      {"%DM,ab rest", "<DM:ab> rest"},
      {"%DMx%DM,cd", "%DMx<DM:cd>"},
      {"a%M,b\nc", "a<M>"},
      {"%M%M,", "%M<M>"},
      {"%%%%DATE%%", "%%%<DATE>%"},
      {"%DAT%DATE%", "%DAT<DATE>"},
      {"%inc%include y", "%inc<I>y"},
      // One directive after another, each scanned on from where its handler left the text.
      {"a%DATE%b%DM,cdc%DATE%e", "a<DATE>b<DM:cd>c<DATE>e"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scan(c.text), c.expected) << "text: " << c.text;
  }
}

// The scanner judges long texts many bytes at a time: a keyword must be found wherever it
// stands relative to those blocks, and at the very end of the text.
TEST(ScannerTest, KeywordsAreFoundAtEveryPlaceOfALongText) {
  // What the handler of each keyword writes, in the order of directive_keywords.
  const std::string_view markers[] = {"<I>", "<DATE>", "<DM:ab>", "<M>"};
  for (std::size_t index = 0; index < directive_keywords.size(); ++index) {
    for (std::size_t before = 0; before < 140; ++before) {
      for (std::size_t after : {0u, 1u, 2u, 3u, 70u}) {
        // Near misses before the keyword must not hide it.
        std::string prefix(before, 'x');
        for (std::size_t i = 0; i + 4 < before; i += 7)
          prefix.replace(i, 4, "%DA%");
        const std::string_view keyword = directive_keywords[index];
        std::string text = prefix + std::string(keyword) + (keyword == define_keyword ? "ab" : "") +
                           std::string(after, 'y');
        std::string expected = prefix + std::string(markers[index]) +
                               (keyword == invoke_keyword ? "" : std::string(after, 'y'));
        ASSERT_EQ(scan(text), expected) << "keyword " << index << " after " << before;
      }
    }
  }
}

TEST(ScannerTest, NulBytesAreOrdinaryCharacters) {
  using namespace std::string_view_literals;
  EXPECT_EQ(scan("a\0b%DATE%\0c"sv), "a\0b<DATE>\0c"sv);
  EXPECT_EQ(scan("%\0DATE%"sv), "%\0DATE%"sv);
}

TEST(ScannerTest, ScanStartsAtTheGivenPosition) {
  EXPECT_EQ(scan_output(marking_handlers, "%DATE% and more", 3), "TE% and more");
}

// Asks for more text whenever it is called, as a handler does that the end of a block cuts
// off.
void wait_always(scan_context& context, std::string_view, std::size_t&) {
  wait_for_more(context);
}

// A block of a longer text: the scan stops at a keyword that the end cuts off, or at one
// whose handler asks for more, and writes nothing from there on.
TEST(ScannerTest, ABlockThatMoreTextMayFollowStopsAtACutOffKeyword) {
  struct block_case {
    std::string_view text;
    std::string_view written;
    std::size_t stop;  // where the scan stops: the size of the text when it needs no more
  };
  const block_case cases[] = {
      {"plain", "plain", 5},
      {"ab%", "ab", 2},
      {"ab%i", "ab", 2},
      {"ab%includ", "ab", 2},
      {"ab%include", "ab", 2},
      {"%DATE", "", 0},
      {"x%DM", "x", 1},
      {"x%M", "x", 1},
      {"100%%", "100%", 4},
      {"%%DA", "%", 1},
      {"%D%DAT", "%D", 2},
      // Nothing that the rest could complete.
      {"%x", "%x", 2},
      {"%inca", "%inca", 5},
      {"%D%", "%D", 2},
      {"%DATE%", "<DATE>", 6},
      // The handler asks for more: the scan stops at its keyword.
      {"a%M,b", "a", 1},
      {"a%DATE%b%M,", "a<DATE>b", 8},
  };
  const handler_table handlers{{include_keyword, mark_include},
                               {date_keyword, mark_date},
                               {define_keyword, mark_define},
                               {invoke_keyword, wait_always}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "block: " << c.text);
    run_state run;
    output_capture output(run);
    input_file file;
    scan_context context{run, file, handlers};
    context.more_may_follow = true;
    std::size_t position = 0;
    scan_text(context, c.text, position);
    EXPECT_EQ(output.text(), c.written);
    EXPECT_EQ(position, c.stop);
    EXPECT_EQ(context.needs_more, c.stop != c.text.size());
  }
}

TEST(ScannerTest, FindsTheFirstOfTwoBytesWhereverItStands) {
  const std::string long_text = std::string(40, 'x') + "\n" + std::string(30, 'x') + "%";
  struct pair_case {
    std::string_view text;
    std::size_t found;
  };
  const pair_case cases[] = {
      {"", std::string_view::npos},
      {"abc", std::string_view::npos},
      {"ab%c", 2},
      {"a\nb%", 1},
      {"0123456789abcdef%", 16},  // just past the first sixteen bytes
      {"0123456789abcdef0123456789", std::string_view::npos},
      {long_text, 40},
      {std::string_view(long_text).substr(41), 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "text: " << c.text);
    EXPECT_EQ(find_first_of_pair(c.text, '%', '\n'), c.found);
  }
}

}  // namespace
}  // namespace splyx
