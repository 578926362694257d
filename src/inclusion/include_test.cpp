#include "inclusion/include.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/run_failure.h"
#include "driver/directives.h"
#include "support/fake_disk.h"
#include "support/test_support.h"
#include "text/reader.h"

namespace splyx {
namespace {

class IncludeTest : public ::testing::Test {
 protected:
  std::string path_of(const std::string& name) const { return directory_.path_of(name); }

  std::string write(const std::string& name, const std::string& content) const {
    return directory_.write(name, content);
  }

  // Processes the file at `path` as a command-line input of `run`; returns the message of
  // the run_failure that ended it, or "" when it went through.
  std::string process_in(run_state& run, const std::string& path) {
    input_file file{path};
    std::string failure;
    try {
      EXPECT_EQ(run.current_input.open(path), 0);
      process_file(run, file, directives_.table());
    } catch (const run_failure& raised) {
      failure = raised.message;
    }
    run.current_input.clear();
    return failure;
  }
  std::string process(const std::string& path) { return process_in(run_, path); }

  const std::string& output() { return output_.text(); }

  // Files c0.txt to c<levels>.txt, each including the next one: c0.txt is level 0, the last
  // one is level `levels`. The last file is not written when `last_exists` is false.
  std::string write_chain(std::size_t levels, bool last_exists) const {
    for (std::size_t level = 0; level < levels; ++level) {
      write("c" + std::to_string(level) + ".txt",
            "(%include c" + std::to_string(level + 1) + ".txt%)");
    }
    if (last_exists) write("c" + std::to_string(levels) + ".txt", "*");
    return path_of("c0.txt");
  }

  testing::scoped_temp_directory directory_;
  testing::fake_disk disk_;
  run_state run_{disk_};
  run_directives directives_;
  testing::output_capture output_{run_};
};

TEST_F(IncludeTest, TwoHundredLevelsNestAndTheNextLevelEndsTheRunBeforeOpeningIt) {
  std::string top = write_chain(deepest_inclusion, true);
  EXPECT_EQ(process(top), "");
  std::string nested =
      std::string(deepest_inclusion, '(') + "*" + std::string(deepest_inclusion, ')');
  EXPECT_EQ(output(), nested);

  // c201.txt does not exist: the nesting is reported, not the missing file.
  output_.clear();
  top = write_chain(deepest_inclusion + 1, false);
  EXPECT_EQ(process(top), "Include nesting deeper than 200 levels at \"" + path_of("c201.txt") +
                              "\".  splyx abandoned\n");
  EXPECT_EQ(output(), std::string(deepest_inclusion + 1, '('));

  // The failure unwound every level: the full depth is there again for the next run.
  output_.clear();
  write_chain(deepest_inclusion, true);
  EXPECT_EQ(process(top), "");
  EXPECT_EQ(output(), nested);
}

// The including file is closed while the included one is read and opened again when its
// reader needs more than it holds: the text goes on right after each directive, in lines
// longer than a block and in lines after them.
TEST_F(IncludeTest, TheIncludingFileGoesOnRightAfterEachDirective) {
  write("inner.txt", "IN");
  const std::string long_a(200000, 'a');
  const std::string long_b(300000, 'b');
  std::string content = long_a + "%include inner.txt%" + long_b + "%include inner.txt%|\n" +
                        "next %include inner.txt% line\n" + long_a + "\nlast";
  EXPECT_EQ(process(write("outer.txt", content)), "");
  EXPECT_EQ(output(), long_a + "IN" + long_b + "IN|\nnext IN line\n" + long_a + "\nlast");
}

// The including file is longer than the reader's block, so that its reader must open it
// again for the rest once the inclusion ends: by then the file is gone, or rewritten with the
// same size. What the reader held of it is written before it needs the file again, and
// nothing of the rewritten file.
TEST_F(IncludeTest, AnIncludingFileGoneOrRewrittenMeanwhileEndsTheRunWhereItIsNeededAgain) {
  write("inner.txt", "IN");
  const std::string rest(300000, 'c');
  const std::string content = "a%include inner.txt%b\n" + rest;
  const std::string outer = path_of("outer.txt");
  struct change {
    const char* what;
    std::function<void(testing::fake_disk&)> make;
    std::string message;
  };
  const change changes[] = {
      {"removed", [&](testing::fake_disk& disk) { disk.remove_before(outer, 2); },
       "Unable to open file \"" + outer + "\".  splyx abandoned\n"},
      {"rewritten",
       [&](testing::fake_disk& disk) {
         disk.rewrite_before(outer, 2, std::string(content.size(), 'w'),
                             testing::told_by::status_change_time);
       },
       "splyx: " + outer + " changed while it was being read\n"},
  };
  for (const change& c : changes) {
    SCOPED_TRACE(c.what);
    write("outer.txt", content);
    testing::fake_disk disk;
    c.make(disk);
    run_state run(disk);
    testing::output_capture output(run);
    EXPECT_EQ(process_in(run, outer), c.message);
    EXPECT_EQ(disk.opens(outer), 2);
    const std::string written = output.text();
    const std::string complete = "aINb\n" + rest;
    EXPECT_GT(written.size(), std::string_view("aINb\nc").size());
    EXPECT_LT(written.size(), complete.size());
    EXPECT_EQ(written, complete.substr(0, written.size()));
  }
}

// An included file that is there but does not open is reported under its own name and for
// its own reason, not for the "no such file" of the names tried after it.
TEST_F(IncludeTest, AnIncludedFileThatDoesNotOpenIsReportedForItsOwnReason) {
  const std::filesystem::path searched = directory_.path() / "searched";
  std::filesystem::create_directory(searched);
  run_directives directives({searched.string()});
  std::string outer = write("outer.txt", "a%include inner.txt%b");
  std::string inner = write("inner.txt", "IN");
  disk_.fail_open(inner, 1, EACCES);
  input_file file{outer};
  try {
    ASSERT_EQ(run_.current_input.open(outer), 0);
    process_file(run_, file, directives.table());
    FAIL() << "the include opened";
  } catch (const run_failure& failure) {
    EXPECT_EQ(failure.message, "Unable to open file \"" + inner + "\".  splyx abandoned\n");
    EXPECT_EQ(failure.trace.reason, platform::error_text(EACCES));
    EXPECT_EQ(failure.trace.also_tried,
              std::vector<std::string>{(searched / "inner.txt").string()});
  }
  EXPECT_EQ(disk_.opens(inner), 1);
  EXPECT_EQ(output(), "a");
}

// A sparse file of 3 GiB, which the run passes over without reading: it costs a few blocks.
TEST_F(IncludeTest, ADirectiveBeyondTwoGibibytesResumesInPlace) {
  const std::int64_t hole = std::int64_t{3} << 30;
  std::string large = path_of("large.txt");
  const std::string line = "a%include inner.txt%b\n";
  const std::string tail = std::string(300000, 'c') + "\n";
  {
    std::ofstream(large, std::ios::binary);
    std::filesystem::resize_file(large, static_cast<std::uintmax_t>(hole));
    // More than a block after the directive, so that the file is reopened and positioned
    // beyond 2 GiB to read it.
    std::ofstream(large, std::ios::binary | std::ios::app) << line << tail;
  }
  write("inner.txt", "IN");
  input_file file{large};
  ASSERT_EQ(run_.current_input.open(large), 0);
  run_.current_input.skip_viewed(static_cast<std::size_t>(hole));
  process_file(run_, file, directives_.table());
  EXPECT_EQ(output(), "aINb\n" + tail);
}

// The hints of a failed include look past its directive; wherever the block ends, they must
// say the same.
TEST_F(IncludeTest, TheHintOfAFailedIncludeDoesNotDependOnWhereTheBlockEnds) {
  struct hint_case {
    std::string content;
    bool hinted;
  };
  // The word after an empty name is a variable's up to 64 characters: one of exactly 64 is
  // decided by the character after it, wherever the block ends.
  const hint_case cases[] = {
      {"ab %include %PARTS%\\x.txt%\n", true},
      {"ab %include %PARTS x\n", false},
      {"ab %include %" + std::string(63, 'P') + "%\n", true},
      {"ab %include %" + std::string(64, 'P') + "%\n", true},
      {"ab %include %" + std::string(65, 'P') + "%\n", false},
      {"ab %include %" + std::string(70, 'P') + "%\n", false},
      {"ab %include \"a.txt\"% more\n", true},
  };
  for (const auto& [content, hinted] : cases) {
    std::string path = write("hint.txt", content);
    std::string expected;
    for (std::size_t block = 1; block <= content.size() + 1; ++block) {
      SCOPED_TRACE(::testing::Message() << content << " in blocks of " << block);
      run_state run({.block_size = block});
      testing::output_capture output(run);
      input_file file{path};
      std::string details;
      try {
        ASSERT_EQ(run.current_input.open(path), 0);
        process_file(run, file, directives_.table());
        ADD_FAILURE() << "the include opened";
      } catch (const run_failure& failure) {
        details = detail_lines(failure.trace);
      }
      if (block == 1) expected = details;
      EXPECT_EQ(details, expected);
      EXPECT_EQ(output.text(), "ab ");
    }
    EXPECT_EQ(expected.find("hint:") != std::string::npos, hinted) << content;
  }
}

}  // namespace
}  // namespace splyx
