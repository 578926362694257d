#include "text/scanner.h"

#include <gtest/gtest.h>

#include <string>

namespace splyx {
namespace {

// Handlers that show which keyword completed and where the scan stood, so that the scanner
// is checked apart from what the real directives do.
void mark_include(input_file&, std::string_view, std::size_t&) {
  output_stream.write("<I>");
}
void mark_date(input_file&, std::string_view, std::size_t&) {
  output_stream.write("<DATE>");
}
// Consumes the two characters after the keyword, to show that scanning resumes after them.
void mark_define(input_file&, std::string_view text, std::size_t& position) {
  output_stream.write("<DM:" + std::string(text.substr(position, 2)) + ">");
  position += 2;
}
// Consumes the rest of the text.
void mark_invoke(input_file&, std::string_view text, std::size_t& position) {
  output_stream.write("<M>");
  position = text.size();
}

constexpr handler_table marking_handlers = {mark_include, mark_date, mark_define, mark_invoke};

std::string scan(std::string_view text) {
  std::string output;
  output_stream.capture_into(output);
  input_file file;
  std::size_t position = 0;
  scan_text(file, text, position, marking_handlers);
  output_stream.flush();
  EXPECT_EQ(position, text.size());
  return output;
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
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scan(c.text), c.expected) << "text: " << c.text;
  }
}

// The scanner judges long texts many bytes at a time: a keyword must be found wherever it
// stands relative to those blocks, and at the very end of the text.
TEST(ScannerTest, KeywordsAreFoundAtEveryPlaceOfALongText) {
  const std::string_view markers[] = {"<I>", "<DATE>", "<DM:ab>", "<M>"};
  for (std::size_t index = 0; index < directive_keywords.size(); ++index) {
    for (std::size_t before = 0; before < 140; ++before) {
      for (std::size_t after : {0u, 1u, 2u, 3u, 70u}) {
        // Near misses before the keyword must not hide it.
        std::string prefix(before, 'x');
        for (std::size_t i = 0; i + 4 < before; i += 7)
          prefix.replace(i, 4, "%DA%");
        std::string text = prefix + std::string(directive_keywords[index]) +
                           (index == 2 ? "ab" : "") + std::string(after, 'y');
        std::string expected =
            prefix + std::string(markers[index]) + (index == 3 ? "" : std::string(after, 'y'));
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

TEST(ScannerTest, ScanThroughNextDirectiveStopsAfterEachHandler) {
  std::string output;
  output_stream.capture_into(output);
  input_file file;
  std::string_view text = "a%DATE%b%DATE%c";
  std::size_t position = 0;
  EXPECT_TRUE(scan_through_next_directive(file, text, position, marking_handlers));
  EXPECT_EQ(position, 7u);
  EXPECT_TRUE(scan_through_next_directive(file, text, position, marking_handlers));
  EXPECT_EQ(position, 14u);
  EXPECT_FALSE(scan_through_next_directive(file, text, position, marking_handlers));
  EXPECT_EQ(position, text.size());
  output_stream.flush();
  EXPECT_EQ(output, "a<DATE>b<DATE>c");
}

TEST(ScannerTest, ScanStartsAtTheGivenPosition) {
  std::string output;
  output_stream.capture_into(output);
  input_file file;
  std::size_t position = 3;
  scan_text(file, "%DATE% and more", position, marking_handlers);
  output_stream.flush();
  EXPECT_EQ(output, "TE% and more");
}

}  // namespace
}  // namespace splyx
