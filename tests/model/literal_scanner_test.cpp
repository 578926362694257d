#include "model/literal_scanner.h"

#include <gtest/gtest.h>

#include <random>
#include <span>
#include <string>

#include "substitution/macros.h"
#include "support/test_support.h"

namespace splyx::model {
namespace {

// Handlers that consume different amounts, so that a scanner resuming at the wrong place
// shows in the output.
void consume_to_percent(scan_context&, std::string_view text, std::size_t& position) {
  std::size_t end = text.find('%', position);
  std::size_t stop = end == std::string_view::npos ? text.size() : end + 1;
  output_stream.write("<I:" + std::string(text.substr(position, stop - position)) + ">");
  position = stop;
}
void mark_date(scan_context&, std::string_view, std::size_t&) {
  output_stream.write("<DATE>");
}
void consume_one(scan_context&, std::string_view text, std::size_t& position) {
  output_stream.write("<DM>");
  if (position < text.size()) ++position;
}
void consume_nothing(scan_context&, std::string_view, std::size_t&) {
  output_stream.write("<M>");
}

constexpr handler_table test_handlers = {consume_to_percent, mark_date, consume_one,
                                         consume_nothing};

using scan_function = void (*)(scan_context&, std::string_view, std::size_t&);

// A text of fewer than `most_pieces` of `fragments`, drawn at random.
std::string random_text(std::mt19937& random, std::span<const std::string_view> fragments,
                        unsigned most_pieces) {
  std::string text;
  auto pieces = random() % most_pieces;
  for (decltype(pieces) i = 0; i < pieces; ++i)
    text += fragments[random() % fragments.size()];
  return text;
}

std::string run(scan_function scan, std::string_view text,
                const handler_table& handlers = test_handlers) {
  testing::output_capture output;
  input_file file;
  scan_context context{file, handlers};
  std::size_t position = 0;
  scan(context, text, position);
  return output.text();
}

// Random texts built from keyword fragments, so that near misses, complete keywords and
// keywords split by a failed match are all common.
TEST(LiteralScannerTest, FastScannerWritesWhatTheLiteralModelWrites) {
  const std::string_view fragments[] = {"%",        "%i",
                                        "%inc",     "%include ",
                                        "%include", "%D",
                                        "%DA",      "%DATE",
                                        "%DATE%",   "%DM",
                                        "%DM,",     "%M",
                                        "%M,",      "x",
                                        " ",        "\n",
                                        "%%",       "E%",
                                        ",",        "include ",
                                        "ATE%",     std::string_view("\0", 1)};
  std::mt19937 random(2026);
  for (int round = 0; round < 20000; ++round) {
    std::string text = random_text(random, fragments, 40);
    ASSERT_EQ(run(scan_text, text), run(literal_scan_text, text)) << "text: " << text;
  }
}

// The model's invocation against the real one, through macro texts that hold directives of
// their own, written back ones and nested invocations.
TEST(LiteralScannerTest, MacroTextsAreScannedAsTheModelScansThem) {
  clear_macro_list();
  const handler_table fast = {consume_to_percent, mark_date, define_directive, invoke_handler};
  const handler_table literal = {consume_to_percent, mark_date, define_directive,
                                 literal_invoke_directive};
  run(scan_text, "%DM,A:a%DATE%%:%%DM,B:[%M,A%%M,C%%M,A]:%%DM,C:%include x%%DM,:%", fast);
  const std::string_view texts[] = {
      "%M,A%",       "%M,B%",      "%M,C%", "%M,B%M,A%",
      "%M,A\n%M,B%", "%M,nosuch%", "%M,B",  "%M,%DM,C:%M,A%:%%M,C%%M,B%"};
  for (std::string_view text : texts) {
    EXPECT_EQ(run(scan_text, text, fast), run(literal_scan_text, text, literal))
        << "text: " << text;
  }
  clear_macro_list();
}

// Runs of invocations, as the real handler's shortcut takes them, against the model: plain
// and scanned texts, names it takes and names it leaves, and what ends a run between them.
TEST(LiteralScannerTest, RunsOfInvocationsAreWrittenAsTheModelWritesThem) {
  const handler_table fast = {consume_to_percent, mark_date, define_directive, invoke_handler};
  const handler_table literal = {consume_to_percent, mark_date, define_directive,
                                 literal_invoke_directive};
  const std::string_view fragments[] = {"%M,a%",
                                        "%M,a%",
                                        "%M,seven_7%",
                                        "%M,eight_88%",
                                        "%M,empty%",
                                        "%M,scan%",
                                        "%M,long%",
                                        "%M,nosuch%",
                                        "%M,a\n",
                                        "%M,%",
                                        "%M,",
                                        "%M",
                                        " and ",
                                        "x",
                                        "\n",
                                        "%",
                                        "%DATE%",
                                        "%DM,a:again:%",
                                        "%DM,a:[%M,empty%]:%",
                                        std::string_view("\0", 1),
                                        "                                        "};
  auto define_fixed = [&] {
    clear_macro_list();
    run(scan_text,
        "%DM,a:A:%%DM,seven_7:7:%%DM,eight_88:8:%%DM,empty::%%DM,scan:<%M,a%>:%"
        "%DM,long:a text too long for the record:%",
        fast);
  };
  std::mt19937 random(13);
  for (int round = 0; round < 20000; ++round) {
    std::string text = random_text(random, fragments, 30);
    define_fixed();
    std::string fast_output = run(scan_text, text, fast);
    define_fixed();
    ASSERT_EQ(fast_output, run(literal_scan_text, text, literal)) << "text: " << text;
  }
  clear_macro_list();
}

}  // namespace
}  // namespace splyx::model
