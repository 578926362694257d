#include "inclusion/include.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "driver/directives.h"
#include "support/test_support.h"
#include "text/reader.h"
#include "text/run_failure.h"

namespace splyx {
namespace {

class IncludeTest : public ::testing::Test {
 protected:
  std::string path_of(const std::string& name) const { return directory_.path_of(name); }

  std::string write(const std::string& name, const std::string& content) const {
    return directory_.write(name, content);
  }

  // Processes the file at `path` as a command-line input; returns the message of the
  // run_failure that ended it, or "" when it went through.
  std::string process(const std::string& path) {
    input_file file{path};
    std::string failure;
    try {
      EXPECT_EQ(run_.current_input.open(path), 0);
      process_file(run_, file, directives_.table());
    } catch (const run_failure& raised) {
      failure = raised.message;
    }
    run_.current_input.clear();
    return failure;
  }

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
  run_state run_;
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

TEST_F(IncludeTest, AnIncludingFileThatCannotBeReopenedEndsTheRun) {
  // The included file is a FIFO whose writer removes the including file before it finishes,
  // so that the including file is gone when the inclusion ends. The including file is
  // longer than the reader's block, so that its reader must open it again for the rest.
#ifdef _WIN32
  GTEST_SKIP() << "no FIFOs on Windows";
#endif
  std::string fifo = path_of("fifo");
  ASSERT_EQ(std::system(("mkfifo '" + fifo + "'").c_str()), 0);
  const std::string rest(300000, 'c');
  std::string outer = write("outer.txt", "a%include fifo%b\n" + rest);
  std::atomic<bool> writer_opened = false;
  std::thread writer([&] {
    std::ofstream out(fifo, std::ios::binary);  // Waits for the reader.
    writer_opened = true;
    std::filesystem::remove(outer);
    out << "from the fifo";
  });
  std::string failure = process(outer);
  if (!writer_opened) {
    // The FIFO was never opened: let the writer go, or it would wait for ever.
    std::ifstream release(fifo, std::ios::binary);
    std::string ignored((std::istreambuf_iterator<char>(release)), {});
  }
  writer.join();
  EXPECT_EQ(failure, "Unable to open file \"" + outer + "\".  splyx abandoned\n");
  // What the reader held of the including file is written before it needs the file again.
  std::string written = output();
  const std::string complete = "afrom the fifob\n" + rest;
  EXPECT_GT(written.size(), std::string_view("afrom the fifob\nc").size());
  EXPECT_LT(written.size(), complete.size());
  EXPECT_EQ(written, complete.substr(0, written.size()));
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
  run_.current_input.pass_over(static_cast<std::size_t>(hole));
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
