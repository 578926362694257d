// Whole runs onto an existing output, as each platform writes it.
#include "driver/output_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver/run.h"
#include "platform/named_output.h"
#include "support/test_support.h"

namespace splyx {
namespace {

namespace fs = std::filesystem;
using testing::contents_of;

// Runs the program within the test process on files in a scratch directory, whose count of entries
// shows whether a run left anything extra there.
class OutputFileTest : public ::testing::Test {
 protected:
  std::string make_file(std::string_view name, std::string_view text) {
    return scratch_.write(name, text);
  }
  std::ptrdiff_t entries() const { return scratch_.entries(); }
  // `arguments` is held by value, so the strings that the views point into live until the run
  // returns.
  static int run_with(std::vector<std::string> arguments) {
    std::vector<std::string_view> views(arguments.begin(), arguments.end());
    return run(views);
  }

  testing::scoped_temp_directory scratch_;
  // What one line of an input becomes in the output file, in the platform's text mode.
  const std::string line_ = platform::text_mode_ends_lines_with_crlf ? "new\r\n" : "new\n";
};

// A second hard link tells writing in place from replacing: a new file renamed over out.txt would
// have another identity and leave link.txt with the old text.
TEST_F(OutputFileTest, AnExistingOutputIsWrittenInPlaceUnderAllItsNames) {
  std::string input = make_file("in.txt", "new\n");
  std::string output = make_file("out.txt", "old text, longer than the new\n");
  std::string other_name = scratch_.path_of("link.txt");
  fs::create_hard_link(output, other_name);
  auto identity = platform::identity_of(output);
  ASSERT_TRUE(identity);
  // As the system counts them: wine counts every file's names as one.
  auto links = fs::hard_link_count(output);
  struct write_case {
    std::vector<std::string> arguments;
    std::string after;
  };
  // The cases share one output and depend on their order: the first replaces the old text with one
  // line, the second appends another, the third goes back to one and the fourth makes it two
  // again.
  const write_case cases[] = {
      {{input, ">" + output}, line_},
      {{input, ">>" + output}, line_ + line_},
      {{"--durable", input, "--output", output}, line_},
      {{"--durable", input, ">>" + output}, line_ + line_},
  };
  for (const write_case& each : cases) {
    EXPECT_EQ(run_with(each.arguments), 0) << each.arguments[1];
    EXPECT_EQ(contents_of(output), each.after) << each.arguments[1];
    EXPECT_EQ(contents_of(other_name), each.after);
    EXPECT_EQ(platform::identity_of(output), identity);
    EXPECT_EQ(fs::hard_link_count(output), links);
    // The input, the output and its link.
    EXPECT_EQ(entries(), 3) << "a temporary file is left";
  }
}

// The output is reached as an input in three ways: named directly, included by main.txt, and as
// the list that names the inputs. Both redirections must fail with status 1 and leave the old
// bytes.
TEST_F(OutputFileTest, AnInputThatIsTheOutputLeavesItAsItWas) {
  std::string output = make_file("out.txt", "old\n");
  std::string including = make_file("main.txt", "text %include out.txt%\n");
  std::string list = make_file("parts.lst", "main.txt\n");
  const std::vector<std::string> cases[] = {
      {output, ">" + output},
      {output, ">>" + output},
      {including, ">" + output},
      {including, ">>" + output},
      {"--files-from", list, "--output", list},
      {"--files-from", list, ">>" + list},
  };
  for (const auto& arguments : cases) {
    EXPECT_EQ(run_with(arguments), 1) << arguments[0] << " " << arguments[1];
    EXPECT_EQ(contents_of(output), "old\n");
    // Both files are compared after every case, as the output is out.txt in the first four and the
    // list in the last two.
    EXPECT_EQ(contents_of(list), "main.txt\n");
    EXPECT_EQ(entries(), 3) << "a temporary file is left";
  }
}

TEST_F(OutputFileTest, IfChangedLeavesAnOutputWithTheSameBytesAsItIs) {
  std::string input = make_file("in.txt", "new\n");
  std::string output = make_file("out.txt", line_);
  // An hour back, so that a rewrite shows even where file times are coarse.
  auto written = fs::last_write_time(output) - std::chrono::hours(1);
  fs::last_write_time(output, written);
  EXPECT_EQ(run_with({"--if-changed", input, ">" + output}), 0);
  EXPECT_EQ(fs::last_write_time(output), written);
  // Appended to, the same bytes are new bytes.
  EXPECT_EQ(run_with({"--if-changed", input, ">>" + output}), 0);
  EXPECT_EQ(contents_of(output), line_ + line_);
  // The file now holds two lines and the run gives one, so the bytes differ and it is written.
  EXPECT_EQ(run_with({"--if-changed", input, ">" + output}), 0);
  EXPECT_EQ(contents_of(output), line_);
  EXPECT_EQ(entries(), 2) << "a temporary file is left";
}

TEST_F(OutputFileTest, AFailedRunLeavesWhatWasWrittenInTheOutput) {
  std::string input = make_file("in.txt", "new\n");
  std::string output = make_file("out.txt", "old text, longer than the new\n");
  // Bits that a new file would not get (Windows has none of them).
  const fs::perms kept = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(output, kept);
  // Read back instead of using `kept`, since the platform may not have set every bit asked for.
  const fs::perms before = fs::status(output).permissions();
  // The first input is written before the missing second one ends the run, so the output holds the
  // new line alone, without the tail of the longer old text.
  EXPECT_EQ(run_with({input, scratch_.path_of("missing.txt"), ">" + output}), 1);
  EXPECT_EQ(contents_of(output), line_);
  EXPECT_EQ(fs::status(output).permissions(), before);
  EXPECT_EQ(entries(), 2);
}

TEST_F(OutputFileTest, AnOutputThatMayNotBeWrittenEndsTheRunUntouched) {
  std::string input = make_file("in.txt", "new\n");
  std::string output = make_file("out.txt", "old\n");
  fs::permissions(output, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // Opening to append tests the permission without changing what the file holds.
  bool writable = std::ofstream(output, std::ios::binary | std::ios::app).is_open();
  if (writable) {
    // GTEST_SKIP returns from the test, so the write bit is given back here as well as at the end.
    fs::permissions(output, fs::perms::owner_write, fs::perm_options::add);
    GTEST_SKIP() << "this process may write a read-only file (it runs as root)";
  }
  EXPECT_EQ(run_with({input, ">" + output}), 1);
  EXPECT_EQ(run_with({input, ">>" + output}), 1);
  EXPECT_EQ(contents_of(output), "old\n");
  EXPECT_EQ(entries(), 2);
  fs::permissions(output, fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace
}  // namespace splyx
