#include "text/reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "text/run_failure.h"

namespace splyx {
namespace {

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string test_name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    directory_ = std::filesystem::temp_directory_path() / ("splyx_reader_test_" + test_name);
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override {
    current_input = input_stream();
    std::filesystem::remove_all(directory_);
  }

  // Writes `content` to a file, reads it through the reader and returns what was written.
  std::string read_through(const std::string& content) {
    std::string path = (directory_ / "input.txt").string();
    std::ofstream(path, std::ios::binary) << content;
    std::string output;
    output_stream.capture_into(output);
    input_file file;
    file.path = path;
    EXPECT_TRUE(open_current_input(path));
    process_file(file);
    output_stream.flush();
    return output;
  }

  std::filesystem::path directory_;
};

std::string line_of(std::size_t length, char fill = 'x') {
  return std::string(length, fill) + "\n";
}

TEST_F(ReaderTest, EveryByteReachesTheOutput) {
  const std::string contents[] = {
      "",
      "one line without a line end",
      "a\nb\n",
      line_of(1022),
      line_of(1023),
      line_of(5000),
      line_of(1022) + line_of(1) + "last",
      // A carriage return where a fixed 1024-byte line buffer would end is ordinary.
      std::string(1022, 'x') + "\r" + std::string(10, 'y') + "\n",
      std::string("nul\0inside\0\n\0", 13),
      // UTF-16 text with its byte order mark: NUL bytes everywhere.
      std::string("\xff\xfeh\0i\0\n\0", 8),
      "\r\n\r\n\n\r",
  };
  for (const auto& content : contents) {
    EXPECT_EQ(read_through(content), content) << "content of " << content.size() << " bytes";
  }
}

TEST_F(ReaderTest, LinesLongerThanTheBlockAndManyBlocksArriveWhole) {
  std::string content = line_of(3 * 128 * 1024 + 17, 'a');
  for (int i = 0; i < 20000; ++i)
    content += "line " + std::to_string(i) + " 100%\n";
  content += std::string(200000, 'b');
  EXPECT_EQ(read_through(content), content);
}

TEST_F(ReaderTest, DirectoryAsInputIsAReadError) {
  std::string output;
  output_stream.capture_into(output);
  input_file file;
  std::string path = directory_.string();
  file.path = path;
  // Where a directory cannot be opened as a file (Windows), there is nothing to read.
  if (!open_current_input(path)) GTEST_SKIP() << "directories cannot be opened as files here";
  try {
    process_file(file);
    FAIL() << "reading a directory passed for the end of the file";
  } catch (const run_failure& failure) {
    EXPECT_EQ(failure.message, "splyx: error reading " + path + ": Is a directory\n");
  }
}

TEST(CurrentLineEndTest, IsJustAfterTheLineFeedOfTheLineBeingScanned) {
  input_file file;
  file.piece.text = "first\nsecond\nthird";
  file.piece.file_offset = 100;
  struct position_case {
    std::size_t position;
    std::int64_t line_end;
  };
  const position_case cases[] = {{0, 106}, {5, 106}, {6, 113}, {12, 113}, {13, 118}, {18, 118}};
  for (const auto& c : cases) {
    file.piece.scan_position = c.position;
    EXPECT_EQ(current_line_end(file), c.line_end) << "position " << c.position;
  }
}

}  // namespace
}  // namespace splyx
