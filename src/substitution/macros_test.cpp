#include "substitution/macros.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "driver/directives.h"
#include "driver/run.h"
#include "platform/files.h"
#include "substitution/date.h"
#include "support/test_support.h"
#include "text/scanner.h"

namespace splyx {
namespace {

using namespace std::string_view_literals;
using splyx::testing::contents_of;
using splyx::testing::output_capture;
using splyx::testing::scan_output;

struct handler_result {
  std::string output;
  std::size_t position;
};

// Each test is one run, whose definitions last from one scan to the next.
class MacrosTest : public ::testing::Test {
 protected:
  // The output of scanning `text` with the real handlers, in a table that holds what the
  // definitions before it left there.
  std::string scan(std::string_view text) { return scan_output(run_, directives_.table(), text); }

  // Calls `handler` as the scanner would with `text` just after its `keyword`; the position
  // it leaves is counted from the start of `text`.
  template <typename handler>
  handler_result call(handler carry_out, std::string_view keyword, std::string_view text) {
    std::string whole = std::string(keyword) + std::string(text);
    handler_result result{"", keyword.size()};
    output_capture output(run_);
    input_file file;
    scan_context context{run_, file, directives_.table()};
    carry_out(context, whole, result.position);
    result.output = output.text();
    result.position -= keyword.size();
    return result;
  }
  handler_result define(std::string_view text) {
    return call(define_directive, define_keyword, text);
  }
  handler_result invoke(std::string_view text) {
    return call([this](scan_context& context, std::string_view in,
                       std::size_t& position) { invoke_directive(depth_, context, in, position); },
                invoke_keyword, text);
  }
  // Whether the shortcut takes `text`, which follows "%M,", and what it writes there.
  bool take_quickly(std::string_view text, std::size_t& position) {
    input_file file;
    scan_context context{run_, file, directives_.table()};
    return write_plain_invocations(depth_, context, text, position);
  }

  run_state run_;
  run_directives directives_;
  invocation_depth depth_;
};

struct definition_case {
  std::string_view text;  // what follows "%DM,"
  std::string_view name;  // empty: the definition fails
  std::string_view value;
};

TEST_F(MacrosTest, DefinitionsAreTakenOrWrittenBack) {
  const std::string long_text(5000, 'q');
  const std::string long_definition = "L:" + long_text + ":%";
  const definition_case cases[] = {
      {"A:x:%", "A", "x"},
      {"A::%", "A", ""},
      {"A:%P,10,-10,-.5%:%", "A", "%P,10,-10,-.5%"},
      {" A:x:%", "A", "x"},
      {"   A b :x y:%", "A b ", "x y"},
      {"A:x\r:%", "A", "x\r"},
      {"A\0B:x\0y:%"sv, "A\0B"sv, "x\0y"sv},
      {"A:x:%%rest", "A", "x"},
      {long_definition, "L", long_text},
      // Two colons not followed directly by "%".
      {"A:x:y%", "", ""},
      {"A:x: %", "", ""},
      {"A:x%", "", ""},
      {"A%", "", ""},
      // A third colon.
      {"A:b:c:%", "", ""},
      // An empty name, also one of spaces only.
      {":x:%", "", ""},
      {"   :x:%", "", ""},
      // The line feed, wherever it comes before the "%".
      {"A\n:x:%", "", ""},
      {"A:x\n:%", "", ""},
      {"A:x:\n%", "", ""},
      {"A:x\n%", "", ""},
      // The end of the text.
      {"", "", ""},
      {"A", "", ""},
      {"A:x", "", ""},
      {"A:x:", "", ""},
  };
  // Alone, and followed by a line long enough that one search of the text after the keyword
  // sees the whole definition.
  for (const std::string& after : {std::string(), "\n" + std::string(80, 'p')}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << "definition text: " << c.text.substr(0, 40)
                                        << (after.empty() ? "" : ", then a line"));
      const std::string text = std::string(c.text) + after;
      handler_result result = define(text);
      if (c.name.empty()) {
        // Only its keyword is written back; the scanner takes the rest.
        EXPECT_EQ(result.output, define_keyword);
        EXPECT_EQ(result.position, 0u);
        continue;
      }
      EXPECT_EQ(result.output, "");
      // Just past the "%" that closes the definition.
      EXPECT_EQ(result.position, c.text.rfind(":%") + 2);
      EXPECT_EQ(invoke(std::string(c.name) + "%").output, c.value);
    }
  }
}

// A file of definitions, one a line, as a generator writes them: each is made once and in
// order, so that a later one of the same name wins, and only the line feeds are written,
// over runs far longer than the definitions looked at ahead of the one made.
TEST_F(MacrosTest, DefinitionsOneALineAreMadeInOrder) {
  constexpr int count = 3000;
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += "%DM,n" + std::to_string(i) + ":v" + std::to_string(i) + ":%\n";
    // Redefinitions, near and far from the first.
    if (i % 700 == 5) text += "%DM,n" + std::to_string(i - 5) + ":again:%\n";
    if (i == 2000) text += "%DM,n" + std::to_string(1000) + ":later:%\n";
  }
  const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  EXPECT_EQ(scan(text), std::string(lines, '\n'));
  for (int i = 0; i < count; ++i) {
    const std::string expected = i == 1000      ? "later"
                                 : i % 700 == 0 ? "again"
                                                : "v" + std::to_string(i);
    ASSERT_EQ(scan("%M,n" + std::to_string(i) + "%"), expected) << i;
  }
}

// The shortcut searches the text after the keyword in two halves, the second only when the
// first does not show both colons: a definition must be made the same wherever its colons and
// its "%"s fall, and a text with a directive must be scanned at each invocation.
TEST_F(MacrosTest, DefinitionsOneALineAreMadeWhereverTheirColonsFall) {
  EXPECT_EQ(scan("%DM,inner:IN:%\n"), "\n");
  std::string text;
  std::vector<std::pair<std::string, std::string>> expected;
  for (std::size_t name_size = 1; name_size <= 40; name_size += 3) {
    for (std::size_t text_size = 0; text_size <= 60; ++text_size) {
      std::string name = "n" + std::to_string(name_size) + "_" + std::to_string(text_size);
      name.resize(std::max(name.size(), name_size), 'x');
      std::string value(text_size, 'v');
      std::string written = value;
      // A directive at every place the text has room for one.
      constexpr std::string_view invocation = "%M,inner%";
      if (text_size >= invocation.size() && text_size % 2 == 0) {
        const std::size_t at = (text_size * 7) % (text_size - invocation.size() + 1);
        value.replace(at, invocation.size(), invocation);
        written = value.substr(0, at) + "IN" + value.substr(at + invocation.size());
      }
      text += "%DM," + name + ":" + value + ":%\n";
      expected.emplace_back(name, written);
    }
  }
  text += std::string(100, 'p');
  EXPECT_EQ(scan(text), std::string(expected.size(), '\n') + std::string(100, 'p'));
  for (const auto& [name, written] : expected)
    EXPECT_EQ(scan("%M," + name + "%"), written) << name;
}

TEST_F(MacrosTest, FailedDefinitionLeavesTheRestToTheScanner) {
  EXPECT_EQ(scan("%DM,A:x:y%\n"), "%DM,A:x:y%\n");
  // The text after the keyword is scanned as usual: here it holds a definition of its own.
  EXPECT_EQ(scan("%DM,A:%DM,B:y:%\n"), "%DM,A:\n");
  EXPECT_EQ(scan("%M,B%"), "y");
  EXPECT_EQ(scan("%M,A%"), "%M,A%");
}

// A definition that does not close is searched to the end of its line once, not once for
// each failed definition on it; what was found must never serve another text.
TEST_F(MacrosTest, FailedDefinitionsOnALongLineAreJudgedEachAlone) {
  std::string line = "%DM,a:";
  for (int i = 0; i < 1000; ++i)
    line += "%DM,";
  line += "b\n";
  EXPECT_EQ(scan(line), line);
  EXPECT_EQ(scan("%M,%DM,%DM,%DM,b%"), "%M,%DM,%DM,%DM,b%");
  // The same memory, first without a colon, then with a definition that closes.
  std::string text = "%DM,abcdefgh%";
  EXPECT_EQ(scan(text), text);
  text.replace(4, 9, "ab:cd:%xy");
  EXPECT_EQ(scan(text), "xy");
  EXPECT_EQ(scan("%M,ab%"), "cd");
}

TEST_F(MacrosTest, NameWithPercentCanBeDefinedButNotInvoked) {
  EXPECT_EQ(scan("%DM,a%b:x:%"), "");
  EXPECT_EQ(scan("%M,a%b%"), "%M,a%b%");
  EXPECT_EQ(scan("%DM,a:A:%%M,a%b%"), "Ab%");
}

struct invocation_case {
  std::string text;  // what follows "%M,"
  std::string_view output;
  std::size_t position;
};

TEST_F(MacrosTest, InvocationsExpandOrAreWrittenBack) {
  const std::string name_49(49, 'n');
  const std::string name_50(50, 'n');
  scan("%DM,A:alpha:%%DM,a:lower:%%DM,B:[%M,A%]:%%DM,E::%");
  scan("%DM," + name_49 + ":long:%");
  scan("%DM," + name_50 + ":never:%");
  const std::string written_50 = "%M," + name_50;
  const invocation_case cases[] = {
      {"A%", "alpha", 2},
      {"A%rest", "alpha", 2},
      {"a%", "lower", 2},
      {"E%", "", 2},
      {"B%", "[alpha]", 2},
      {name_49 + "%", "long", 50},
      // Undefined names: the keyword, the name and its "%".
      {"nosuch%x", "%M,nosuch%", 7},
      {" A%", "%M, A%", 3},
      {"%", "%M,%", 1},
      // The line feed ends the name and is written with it.
      {"A\nA%", "%M,A\n", 2},
      // The end of the text.
      {"A", "%M,A", 1},
      {"", "%M,", 0},
      // 50 characters without a "%": they are written and the rest is left to the scanner.
      {name_50 + "%", written_50, 50},
      {name_50 + "nnn%", written_50, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("invocation text: " + c.text);
    handler_result result = invoke(c.text);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.position, c.position);
  }
}

struct shortcut_case {
  std::string text;  // what follows "%M,"
  bool taken;
  std::string output;
  std::size_t position;
};

// The shortcut's cases, over a table of a few macros.
class ShortcutTest : public MacrosTest {
 protected:
  void SetUp() override { scan("%DM,A:alpha:%%DM,B:beta:%"); }
};

// What the shortcut takes it writes as the scan would, and it stops, leaving the rest
// unwritten, at the first invocation it cannot take; one it cannot take first it leaves
// wholly to the full handler.
TEST_F(ShortcutTest, TakesARunOfPlainInvocationsAndNothingElse) {
  scan("%DM,S:[%M,A%]:%%DM,E::%%DM,Eightch:8:%%DM,Eightchr:8:%");
  // The longest text the shortcut writes, and one byte more.
  scan("%DM,L:" + std::string(32, 'l') + ":%%DM,T:" + std::string(33, 't') + ":%");
  // Names of every length that can be invoked, told apart by their last byte alone.
  const std::string name_49(49, 'n');
  const std::string name_49_other = std::string(48, 'n') + "o";
  const std::string name_50(50, 'n');
  scan("%DM," + name_49 + ":long:%%DM," + name_49_other + ":other:%%DM," + name_50 + ":never:%");
  const std::string far = std::string(40, ' ');
  // `count` invocations of A and B in turn, after the first's keyword.
  const auto long_run = [](int count) {
    std::string run;
    for (int at = 0; at < count; ++at)
      run += at % 2 == 0 ? "A%.%M," : "B%.%M,";
    return run;
  };
  const auto long_output = [](int count) {
    std::string output = "alpha";
    for (int at = 1; at < count; ++at)
      output += at % 2 == 0 ? ".alpha" : ".beta";
    return output;
  };
  const shortcut_case cases[] = {
      {"A% and %M,B% and more", true, "alpha and beta", 12},
      {"A%%M,B%%M,E% and more", true, "alphabeta", 12},
      {"A%\n%M,B% and more", true, "alpha\nbeta", 8},
      {"Eightch%.%M,A% and more", true, "8.alpha", 14},
      {"Eightchr%.%M,L% and more", true, "8." + std::string(32, 'l'), 15},
      {name_49 + "%,%M," + name_49_other + "% and more", true, "long,other", 104},
      // Long runs, ending at one the shortcut cannot take, wherever it stands in the run.
      {long_run(30) + "nosuch% more", true, long_output(30), 29 * 6 + 2},
      {long_run(13) + "T% and more", true, long_output(13), 12 * 6 + 2},
      {long_run(40) + "A%", true, long_output(40), 39 * 6 + 2},
      // The run ends before an invocation the shortcut cannot take, or a "%" of another kind.
      {"A% and %M,S% and more", true, "alpha", 2},
      {"A% and %M,nosuch% more", true, "alpha", 2},
      {"A% and %M,T% and more", true, "alpha", 2},
      {"A% and %M," + name_50 + "% x", true, "alpha", 2},
      {"A% and %M," + name_49 + "n% x", true, "alpha", 2},
      {"A% and %DATE% %M,B% more", true, "alpha", 2},
      {"A% 100% %M,B% and more", true, "alpha", 2},
      {"A%" + far + "%M,B% and more", true, "alpha", 2},
      // An invocation whose "%" ends the text is whole, as the handler takes it too.
      {"A% and %M,B%", true, "alpha and beta", 12},
      {"A%", true, "alpha", 2},
      // The first is one the full handler takes: nothing is written or consumed.
      {"S% and more", false, "", 0},
      {"T% and more", false, "", 0},
      {"E% and more", true, "", 2},
      {"nosuch% more", false, "", 0},
      {std::string(48, 'n') + "p% more" + far, false, "", 0},
      {name_50 + "% more" + far, false, "", 0},
      {"% and more", false, "", 0},
      {"A\n% and more", false, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("invocation text: " + c.text);
    output_capture output(run_);
    std::size_t position = 0;
    EXPECT_EQ(take_quickly(c.text, position), c.taken);
    EXPECT_EQ(output.text(), c.output);
    EXPECT_EQ(position, c.position);
  }
}

// The shortcut writes straight into the output's buffer: a run longer than the buffer must
// come out whole across the buffer's ends, and output that changes line ends gets them
// changed in every invocation's text too.
TEST_F(ShortcutTest, WritesLongRunsWholeAndLeavesOutputWithStagesToTheHandler) {
  std::string run;
  std::string expected;
  for (int count = 0; count < 40'000; ++count) {
    run += "%M,A% and %M,B%\n";
    expected += "alpha and beta\n";
  }
  ASSERT_GT(expected.size(), 3 * output_sink::capacity);
  // Compared whole, not with a diff of half a megabyte on failure.
  std::string written = scan(run);
  EXPECT_EQ(written.size(), expected.size());
  EXPECT_TRUE(written == expected);

  // Through a stage (the line ends of text mode) the scan leaves the shortcut alone, whose
  // pieces would go around it: the full handler writes every invocation, line ends changed.
  output_capture crlf(run_, line_ends::crlf);
  input_file file;
  scan_context context{run_, file, directives_.table()};
  std::size_t position = 0;
  scan_text(context, "%M,A% and %M,B%\n%M,A% and more", position);
  EXPECT_EQ(crlf.text(), "alpha and beta\r\nalpha and more");
}

TEST_F(MacrosTest, TextIsScannedAtEachInvocationWithTheDefinitionsInForce) {
  EXPECT_EQ(scan("%DM,B:[%M,A%]:%%DM,A:1:%%M,B%\n"), "[1]\n");
  EXPECT_EQ(scan("%DM,A:2:%%M,B%%DM,A:3:%%M,B%\n"), "[2][3]\n");
  EXPECT_EQ(scan("%DM,B:<%M,B:%"), "");
  // A cut-off invocation in the text is written back there, and the outer scan goes on.
  EXPECT_EQ(scan("%M,B%>"), "<%M,B>");
}

void mark_date(scan_context& context, std::string_view, std::size_t&) {
  context.run.output_stream.write("<DATE>");
}

// The handlers of the scan reach into the text of a macro it invokes, at every level.
TEST_F(MacrosTest, MacroTextsAreScannedWithTheHandlersOfTheScan) {
  const invoke_handler invoke(depth_);
  const handler_table marking{{include_keyword, directives_.table()[0]},
                              {date_keyword, mark_date},
                              {define_keyword, define_directive},
                              {invoke_keyword, invoke}};
  EXPECT_EQ(scan_output(run_, marking, "%DM,D:(%DATE%):%%DM,E:[%M,D%]:%%M,D% %M,E%"),
            "(<DATE>) [(<DATE>)]");
}

TEST_F(MacrosTest, NamesAreCaseSensitive) {
  scan("%DM,a:x:%");
  EXPECT_EQ(scan("%M,A% %M,a%"), "%M,A% x");
}

// One line: definitions m1 to m`depth`, each but the last invoking the next, and then an
// invocation of m1, which has `depth` invocations active at once at the bottom.
std::string chain_of(std::size_t depth) {
  std::string text;
  for (std::size_t level = 1; level < depth; ++level) {
    text += "%DM,m" + std::to_string(level) + ":(%M,m" + std::to_string(level + 1) + "%):%";
  }
  text += "%DM,m" + std::to_string(depth) + ":bottom:%%M,m1%\n";
  return text;
}

// Whole runs, so that the count of active invocations is seen across the failure that
// unwinds through all of them.
TEST_F(MacrosTest, NestingIsBoundedAndTheBoundHoldsForTheNextRun) {
  testing::scoped_temp_directory directory;
  auto deepest = directory.write("deepest.txt", chain_of(max_active_invocations));
  auto too_deep = directory.write("too_deep.txt", chain_of(max_active_invocations + 1));
  auto output = directory.path_of("out.txt");
  auto redirection = ">" + output;
  // The output file is written in the platform's text mode.
  const std::string line_end = platform::text_mode_ends_lines_with_crlf ? "\r\n" : "\n";
  const std::string expected = std::string(max_active_invocations - 1, '(') + "bottom" +
                               std::string(max_active_invocations - 1, ')');

  std::vector<std::string_view> twice_deepest = {deepest, deepest, redirection};
  EXPECT_EQ(run(twice_deepest), 0);
  EXPECT_EQ(contents_of(output), expected + line_end + expected + line_end);

  std::vector<std::string_view> failing = {too_deep, redirection};
  EXPECT_EQ(run(failing), 1);
  // The text written by the 1000 levels before the failure stays written.
  EXPECT_EQ(contents_of(output), std::string(max_active_invocations, '('));

  std::vector<std::string_view> working = {deepest, redirection};
  EXPECT_EQ(run(working), 0);
  EXPECT_EQ(contents_of(output), expected + line_end);
}

}  // namespace
}  // namespace splyx
