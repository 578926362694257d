// Directives that the end of the reader's block cuts off, wherever it cuts them: the output
// must be what the same directive gives in the middle of a block.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "inclusion/include.h"
#include "substitution/macros.h"
#include "support/test_support.h"
#include "text/reader.h"
#include "text/scan_context.h"

namespace splyx {
namespace {

// The reader's block in these runs: a file this long or longer is first read in one block of
// this size. Small, so that a case crosses block ends within a short text.
constexpr std::size_t block = 4096;

// A text longer than a block, for definitions that make the block grow.
constexpr std::size_t long_text_size = 300000;

// Stands for the date, which changes. It writes "<DATE>" only where the text it is handed
// begins with its keyword or ends just after it, as where the end of a block cut the
// directive off or fell right after it; the "date" case expects that at every split, so that
// a reader whose block is not `block` long, and whose block end the line does not cross
// there, fails it.
void mark_date(scan_context& context, std::string_view text, std::size_t& position) {
  bool at_block_edge = position == date_keyword.size() || position == text.size();
  context.run.output_stream.write(at_block_edge ? "<DATE>" : "<DATE inside a block>");
}

struct boundary_case {
  std::string name;
  std::string directive;  // stands across the end of the first block
  std::string output;     // what it writes
  std::string before;     // what a line before it defines (written as nothing)
};

std::vector<boundary_case> boundary_cases() {
  const std::string long_text(long_text_size, 't');
  const std::string long_name(600, 'n');
  std::vector<boundary_case> cases = {
      {"include", "%include inc.txt%", "IN", ""},
      {"include with spaces", "%include   inc.txt%", "IN", ""},
      {"include cut by the line feed", "%include inc.txt\n", "%include inc.txt\n", ""},
      {"include name too long", "%include " + long_name + "%", "%include " + long_name + "%", ""},
      {"date", "%DATE%", "<DATE>", ""},
      {"near miss", "%DAT%inc%D", "%DAT%inc%D", ""},
      {"definition", "%DM,Name:value:%%M,Name%", "value", ""},
      {"definition with a colon after", "%DM,A:x:y%", "%DM,A:x:y%", ""},
      {"definition cut by the line feed", "%DM,A:x\n:%", "%DM,A:x\n:%", ""},
      {"invocation", "%M,Defined%", "text", "%DM,Defined:text:%\n"},
      {"run of invocations", "%M,Defined% and %M,Defined%.%M,Defined%", "text and text.text",
       "%DM,Defined:text:%\n"},
      {"undefined invocation", "%M,nosuch%", "%M,nosuch%", ""},
      {"invocation name too long", "%M," + long_name + "%", "%M," + long_name + "%", ""},
      {"include in a macro text", "%M,I%", "[IN]", "%DM,I:[%include inc.txt%]:%\n"},
      {"definition across blocks", "%DM,Long:" + long_text + ":%%M,Long%", long_text, ""},
      {"failed definition across blocks", "%DM,Long:" + long_text + "\n",
       "%DM,Long:" + long_text + "\n", ""},
      {"failed definition across blocks, no line feed", "%DM,Long:" + long_text + ":x%",
       "%DM,Long:" + long_text + ":x%", ""},
  };
  // A definition that starts a block grows it to two blocks, then to four: its closing ":%"
  // split by the end of the second block.
  for (std::size_t end = 2 * block - 2; end <= 2 * block + 1; ++end) {
    std::string text(end - std::string_view("%DM,Long:").size(), 'u');
    cases.push_back({"closing at the second block's end, " + std::to_string(end),
                     "%DM,Long:" + text + ":%%M,Long%", text, ""});
  }
  return cases;
}

// The places in `text` where the first block ends: after each of its first and last dozen
// characters (within the first block), which covers every split of a keyword, a name and a
// closing ":%".
std::vector<std::size_t> splits_of(const std::string& text) {
  std::vector<std::size_t> splits;
  for (std::size_t split = 0; split <= text.size() && split < block / 2; ++split) {
    if (split <= 12 || split + 12 >= text.size()) splits.push_back(split);
  }
  return splits;
}

class BlockBoundaryTest : public ::testing::Test {
 protected:
  // What `content` gives when it is read as a file, in a run of its own with blocks of
  // `block_size` bytes; with `warnings`, what the run warns of (the output is dropped).
  std::string process(const std::string& content, std::size_t block_size = block,
                      bool warnings = false) {
    std::string path = directory_.write("outer.txt", content);
    std::string messages;
    run_state run({.block_size = block_size}, {.warnings = warnings},
                  [&](std::string_view text) { messages += text; });
    // The real handlers, but a date that does not change.
    inclusion_state inclusions;
    invocation_depth invocations;
    const include_handler include(inclusions);
    const invoke_handler invoke(invocations);
    const handler_table handlers{{include_keyword, include},
                                 {date_keyword, mark_date},
                                 {define_keyword, define_directive},
                                 {invoke_keyword, invoke}};
    testing::output_capture output(run);
    input_file file{path};
    EXPECT_EQ(run.current_input.open(path), 0);
    process_file(run, file, handlers);
    run.messages.flush();
    return warnings ? messages : output.text();
  }

  testing::scoped_temp_directory directory_;
};

TEST_F(BlockBoundaryTest, ADirectiveGivesTheSameWhereverTheBlockEnds) {
  // The definitions across blocks must not fit in one, or the block's growth goes untested.
  ASSERT_GT(long_text_size, block);
  directory_.write("inc.txt", "IN");
  const std::string after(1000, 'a');
  for (const boundary_case& c : boundary_cases()) {
    for (std::size_t split : splits_of(c.directive)) {
      // Lines before it, then one line long enough that the first block ends `split`
      // characters into the directive.
      std::string lines = c.before;
      std::string content =
          lines + std::string(block - lines.size() - split, 'x') + c.directive + after;
      std::string expected = std::string(block - lines.size() - split, 'x') + c.output + after;
      if (!c.before.empty()) expected.insert(0, "\n");
      std::string output = process(content);
      ASSERT_EQ(output.size(), expected.size()) << c.name << ", split after " << split;
      std::size_t differs =
          std::mismatch(output.begin(), output.end(), expected.begin()).first - output.begin();
      ASSERT_TRUE(output == expected)
          << c.name << ", split after " << split << ": differs at " << differs;
    }
  }
}

// A warning names the same place wherever the block ends: a near miss or a written-back
// directive that the end of the block cuts off is judged whole, and only once; so is what
// only looks like one, whose judgement may look back at the byte before it or far ahead.
TEST_F(BlockBoundaryTest, AWarningIsTheSameWhereverTheBlockEnds) {
  const std::string long_name(600, 'n');
  const std::string long_include(400, 'f');
  struct warned_text {
    std::string directive;
    std::size_t warnings;
  };
  const std::vector<warned_text> directives = {
      {"%Includ x%", 1},
      {"%INCLUDE\tx%", 1},
      {"%incldue x%", 1},
      {"%dm,a:b:%", 1},
      {"%m,a%", 1},
      {"%include x\n", 1},
      {"%M,nosuch%", 1},
      {"%M," + long_name + "%", 1},
      {"%DM,A:x\n:%", 1},
      {"%include " + long_name, 1},
      {"%INCLUDE%", 0},
      {"%Include%M,a%", 1},
      {"%includechapter1.txt%", 1},
      {"%Include " + long_include + "%", 1},
      {"%Include " + long_include + "\n%", 0},
      {"%m," + std::string(invocation_name_limit - 1, 'm') + "%", 1},
      {"%m," + std::string(invocation_name_limit, 'm') + "%", 0},
      {"%dm,name:" + long_include + ":%", 1},
      {"%%m,x%", 0},
      {"\\%Include x%", 0},
      {"%INCLUDE_PATH%", 0},
      {"%m, %s%", 0},
      // A NUL byte among the first bytes of the file, in the next block or not, makes it no
      // text: its near misses are none.
      {std::string("%m,a%\0", 6), 0},
  };
  for (const warned_text& text : directives) {
    for (std::size_t split : splits_of(text.directive)) {
      std::string content =
          "line\n" + std::string(block - 5 - split, 'x') + text.directive + "\nend\n";
      std::string whole = process(content, 1 << 20, true);
      ASSERT_EQ(process(content, block, true), whole)
          << text.directive.substr(0, 40) << ", split after " << split;
      std::size_t warnings = 0;
      for (std::size_t at = whole.find("warning:"); at != std::string::npos;
           at = whole.find("warning:", at + 1))
        ++warnings;
      EXPECT_EQ(warnings, text.warnings) << text.directive.substr(0, 40) << ": " << whole;
    }
  }
}

// One line of a megabyte with directives all through it; the text after each comes right
// after what the directive wrote.
TEST_F(BlockBoundaryTest, DirectivesAllThroughAMegabyteLine) {
  directory_.write("inc.txt", "IN");
  std::string content = "%DM,I:<%include inc.txt%>:%";
  std::string expected;
  for (int i = 0; content.size() < (1 << 20); ++i) {
    std::string filler(977 + i % 300, static_cast<char>('a' + i % 26));
    content += filler + (i % 2 == 0 ? "%include inc.txt%" : "%M,I%");
    expected += filler + (i % 2 == 0 ? "IN" : "<IN>");
  }
  content += "end\n";
  expected += "end\n";
  EXPECT_TRUE(process(content) == expected);
}

}  // namespace
}  // namespace splyx
