#include "model/literal_scanner.h"

#include <gtest/gtest.h>

#include <random>
#include <span>
#include <string>

#include "base/run_failure.h"
#include "substitution/macros.h"
#include "support/test_support.h"

namespace splyx::model {
namespace {

// Handlers that consume different amounts, so that a scanner resuming at the wrong place
// shows in the output.
void consume_to_percent(scan_context& context, std::string_view text, std::size_t& position) {
  std::size_t end = text.find('%', position);
  std::size_t stop = end == std::string_view::npos ? text.size() : end + 1;
  context.run.output_stream.write("<I:" + std::string(text.substr(position, stop - position)) +
                                  ">");
  position = stop;
}
void mark_date(scan_context& context, std::string_view, std::size_t&) {
  context.run.output_stream.write("<DATE>");
}
void consume_one(scan_context& context, std::string_view text, std::size_t& position) {
  context.run.output_stream.write("<DM>");
  if (position < text.size()) ++position;
}
void consume_nothing(scan_context& context, std::string_view, std::size_t&) {
  context.run.output_stream.write("<M>");
}

const handler_table test_handlers{{include_keyword, consume_to_percent},
                                  {date_keyword, mark_date},
                                  {define_keyword, consume_one},
                                  {invoke_keyword, consume_nothing}};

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

// What `scan` writes for `text` in `run`, with `handlers`.
std::string scanned(run_state& run, scan_function scan, std::string_view text,
                    const handler_table& handlers) {
  testing::output_capture output(run);
  input_file file;
  scan_context context{run, file, handlers};
  std::size_t position = 0;
  scan(context, text, position);
  return output.text();
}

// The same in a run of its own, with test_handlers.
std::string scanned(scan_function scan, std::string_view text) {
  run_state run;
  return scanned(run, scan, text, test_handlers);
}

// The real handlers for macros, and the same with the model's invocation in place of the real
// one, with the depths they count in.
struct macro_handlers {
  invocation_depth fast_depth;
  literal_depth model_depth;
  const invoke_handler invoke{fast_depth};
  const literal_invoke_handler literal_invoke{model_depth};
  const handler_table fast{{include_keyword, consume_to_percent},
                           {date_keyword, mark_date},
                           {define_keyword, define_directive},
                           {invoke_keyword, invoke}};
  const handler_table literal{{include_keyword, consume_to_percent},
                              {date_keyword, mark_date},
                              {define_keyword, define_directive},
                              {invoke_keyword, literal_invoke}};
};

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
    ASSERT_EQ(scanned(scan_text, text), scanned(literal_scan_text, text)) << "text: " << text;
  }
}

// The model's invocation against the real one, through macro texts that hold directives of
// their own, written back ones and nested invocations.
TEST(LiteralScannerTest, MacroTextsAreScannedAsTheModelScansThem) {
  macro_handlers handlers;
  run_state run;
  scanned(run, scan_text, "%DM,A:a%DATE%%:%%DM,B:[%M,A%%M,C%%M,A]:%%DM,C:%include x%%DM,:%",
          handlers.fast);
  const std::string_view texts[] = {
      "%M,A%",       "%M,B%",      "%M,C%", "%M,B%M,A%",
      "%M,A\n%M,B%", "%M,nosuch%", "%M,B",  "%M,%DM,C:%M,A%:%%M,C%%M,B%"};
  for (std::string_view text : texts) {
    EXPECT_EQ(scanned(run, scan_text, text, handlers.fast),
              scanned(run, literal_scan_text, text, handlers.literal))
        << "text: " << text;
  }
}

// Runs of invocations, as the real handler's shortcut takes them, against the model: plain
// and scanned texts, names it takes and names it leaves, and what ends a run between them.
TEST(LiteralScannerTest, RunsOfInvocationsAreWrittenAsTheModelWritesThem) {
  macro_handlers handlers;
  const std::string_view fragments[] = {"%M,a%",
                                        "%M,a%",
                                        "%M,seven_7%",
                                        "%M,eight_88%",
                                        "%M,name_of_sixteen%",
                                        "%M,name_of_sixteeo%",
                                        "%M,a_name_of_forty_nine_bytes_that_an_invocation_tak%",
                                        "%M,a_name_of_forty_nine_bytes_that_an_invocation_take%",
                                        "%M,a_name_of_forty_nine_bytes_that_an_invocation_tal%",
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
  // What `scan` writes for `text` in a run of its own that defined the same macros first.
  auto with_fixed_macros = [&](scan_function scan, std::string_view text,
                               const handler_table& table) {
    run_state run;
    scanned(run, scan_text,
            "%DM,a:A:%%DM,seven_7:7:%%DM,eight_88:8:%%DM,empty::%%DM,scan:<%M,a%>:%"
            "%DM,long:a text too long for the record:%"
            "%DM,name_of_sixteen:16:%%DM,name_of_sixteeo:[%M,a%]:%"
            "%DM,a_name_of_forty_nine_bytes_that_an_invocation_tak:49:%"
            "%DM,a_name_of_forty_nine_bytes_that_an_invocation_take:50:%",
            handlers.fast);
    return scanned(run, scan, text, table);
  };
  std::mt19937 random(13);
  for (int round = 0; round < 20000; ++round) {
    std::string text = random_text(random, fragments, 30);
    ASSERT_EQ(with_fixed_macros(scan_text, text, handlers.fast),
              with_fixed_macros(literal_scan_text, text, handlers.literal))
        << "text: " << text;
  }
}

// Runs of definitions of every form, well formed or not, on lines of their own and not,
// against the literal model: the invocations after each text show what every definition left.
TEST(LiteralScannerTest, RunsOfDefinitionsLeaveWhatTheModelLeaves) {
  macro_handlers handlers;
  const std::string_view fragments[] = {"%DM,a:A:%",
                                        "%DM,a:again:%",
                                        "%DM,eight_88:8:%",
                                        "%DM,nine_999:a text of nine:%",
                                        "%DM,scan:<%M,a%>:%",
                                        "%DM, a:spaced:%",
                                        "%DM,:no name:%",
                                        "%DM,a:x:y%",
                                        "%DM,a:x",
                                        "%DM,a:x:",
                                        "%DM,a\n:x:%",
                                        "%DM,long:a text that takes more than the whole stretch "
                                        "that the search of a definition looks at:%",
                                        "%DM,",
                                        "%M,a%",
                                        "\n",
                                        "\n",
                                        "\n",
                                        "\r\n",
                                        "x",
                                        ":",
                                        "%",
                                        std::string_view("\0", 1)};
  const std::string invocations = "|%M,a%|%M,eight_88%|%M,nine_999%|%M,scan%|%M,long%|";
  // What a scan of `text` in `run` writes, or the failure that ends it: a macro may come to
  // invoke itself. The model tells no macros on the way.
  auto outcome = [](run_state& run, std::string_view text, const handler_table& table) {
    try {
      return scanned(run, scan_text, text, table);
    } catch (const run_failure& failure) {
      return "failed: " + failure.message;
    }
  };
  std::mt19937 random(29);
  for (int round = 0; round < 20000; ++round) {
    const std::string text = random_text(random, fragments, 60);
    run_state quick;
    run_state full;
    ASSERT_EQ(outcome(quick, text, handlers.fast), outcome(full, text, handlers.literal))
        << "text: " << text;
    ASSERT_EQ(outcome(quick, invocations, handlers.fast),
              outcome(full, invocations, handlers.literal))
        << "text: " << text;
  }
}

}  // namespace
}  // namespace splyx::model
