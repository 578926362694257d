#include "inclusion/include.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "text/reader.h"
#include "text/run_failure.h"

namespace splyx {
namespace {

class IncludeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string test_name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    directory_ = std::filesystem::temp_directory_path() / ("splyx_include_test_" + test_name);
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_);
    output_stream.capture_into(output_);
  }
  void TearDown() override {
    current_input = input_stream();
    std::filesystem::remove_all(directory_);
  }

  std::string path_of(const std::string& name) const { return (directory_ / name).string(); }

  std::string write(const std::string& name, const std::string& content) const {
    std::string path = path_of(name);
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // Processes the file at `path` as a command-line input; returns the message of the
  // run_failure that ended it, or "" when it went through.
  std::string process(const std::string& path) {
    input_file file;
    file.path = path;
    std::string failure;
    try {
      EXPECT_TRUE(open_current_input(path));
      process_file(file);
    } catch (const run_failure& raised) {
      failure = raised.message;
    }
    current_input = input_stream();
    output_stream.flush();
    return failure;
  }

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

  std::filesystem::path directory_;
  std::string output_;
};

TEST_F(IncludeTest, TwoHundredLevelsNestAndTheNextLevelEndsTheRunBeforeOpeningIt) {
  std::string top = write_chain(deepest_inclusion, true);
  EXPECT_EQ(process(top), "");
  std::string nested =
      std::string(deepest_inclusion, '(') + "*" + std::string(deepest_inclusion, ')');
  EXPECT_EQ(output_, nested);

  // c201.txt does not exist: the nesting is reported, not the missing file.
  output_.clear();
  top = write_chain(deepest_inclusion + 1, false);
  EXPECT_EQ(process(top), "Include nesting deeper than 200 levels at \"" + path_of("c201.txt") +
                              "\".  splyx abandoned\n");
  EXPECT_EQ(output_, std::string(deepest_inclusion + 1, '('));

  // The failure unwound every level: the full depth is there again for the next run.
  output_.clear();
  write_chain(deepest_inclusion, true);
  EXPECT_EQ(process(top), "");
  EXPECT_EQ(output_, nested);
}

TEST_F(IncludeTest, TheReopenedFileStandsAtTheSixtyFourBitOffsetOfTheNextLine) {
  std::string content = "first %include inner.txt% line\nsecond\n";
  std::string outer = write("outer.txt", content);
  write("inner.txt", "IN");
  const std::int64_t line_length = static_cast<std::int64_t>(content.find('\n') + 1);
  // With 4 GiB before the piece, the next line lies past the end of this small file; a
  // 32-bit offset would wrap around to the second line.
  struct offset_case {
    std::int64_t piece_offset;
    std::string_view read_after;
  };
  const offset_case cases[] = {{0, "second\n"}, {std::int64_t{1} << 32, ""}};
  for (const auto& c : cases) {
    output_.clear();
    input_file file;
    file.path = outer;
    ASSERT_TRUE(open_current_input(outer));
    file.piece = {content, 0, c.piece_offset};
    file.piece.scan_position = content.find("inner");
    include_directive(file, file.piece.text, file.piece.scan_position);
    output_stream.flush();
    EXPECT_EQ(output_, "IN");
    EXPECT_EQ(file.piece.scan_position, content.find(" line"));
    EXPECT_EQ(file.resume_offset, c.piece_offset + line_length);
    char bytes[64];
    auto result = current_input.file.read(bytes, sizeof bytes);
    EXPECT_EQ(std::string_view(bytes, result.count), c.read_after)
        << "piece offset " << c.piece_offset;
  }
}

TEST_F(IncludeTest, AnIncludingFileThatCannotBeReopenedEndsTheRun) {
  // The included file is a FIFO whose writer removes the including file before it finishes,
  // so that the including file is gone when the inclusion ends.
  std::string fifo = path_of("fifo");
  if (std::system(("mkfifo '" + fifo + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "no FIFOs here";
  std::string outer = write("outer.txt", "a%include fifo%b\nc\n");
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
  EXPECT_EQ(output_, "afrom the fifo");
}

TEST_F(IncludeTest, ADirectiveBeyondTwoGibibytesResumesInPlace) {
  const char* wanted = std::getenv("SPLYX_LARGE_TESTS");
  if (wanted == nullptr || std::string_view(wanted) != "1")
    GTEST_SKIP() << "set SPLYX_LARGE_TESTS=1 to run (makes a 3 GiB sparse file)";
  const std::int64_t hole = std::int64_t{3} << 30;
  std::string large = path_of("large.txt");
  const std::string line = "a%include inner.txt%b\n";
  {
    std::ofstream(large, std::ios::binary);
    std::filesystem::resize_file(large, static_cast<std::uintmax_t>(hole));
    std::ofstream(large, std::ios::binary | std::ios::app) << line << "c\n";
  }
  write("inner.txt", "IN");
  input_file file;
  file.path = large;
  file.resume_offset = hole;
  ASSERT_TRUE(open_current_input(large));
  ASSERT_EQ(current_input.file.seek(hole), 0);
  process_file(file);
  output_stream.flush();
  EXPECT_EQ(output_, "aINb\nc\n");
  EXPECT_EQ(file.resume_offset, hole + static_cast<std::int64_t>(line.size()));
}

}  // namespace
}  // namespace splyx
