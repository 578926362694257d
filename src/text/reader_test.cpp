#include "text/reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "support/test_support.h"
#include "text/run_failure.h"

namespace splyx {
namespace {

void mark_include(scan_context&, std::string_view, std::size_t&) {
  output_stream.write("<I>");
}
void mark_date(scan_context&, std::string_view, std::size_t&) {
  output_stream.write("<DATE>");
}

// Handlers that only mark a keyword, so that the reader is checked apart from the directives.
constexpr handler_table plain_handlers = {mark_include, mark_date, mark_include, mark_include};

class ReaderTest : public ::testing::Test {
 protected:
  void TearDown() override {
    current_input = input_stream();
    strip_byte_order_marks = false;
  }

  // Writes `content` to a file, reads it through the reader and returns what was written.
  std::string read_through(const std::string& content,
                           const handler_table& handlers = plain_handlers,
                           bool first_input = false) {
    std::string path = directory_.write("input.txt", content);
    testing::output_capture output;
    input_file file{path, first_input};
    EXPECT_TRUE(open_current_input(path));
    process_file(file, handlers);
    return output.text();
  }

  testing::scoped_temp_directory directory_;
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
  std::string content = line_of(3 * reader_block_size + 17, 'a');
  for (int i = 0; i < 20000; ++i)
    content += "line " + std::to_string(i) + " 100%\n";
  content += std::string(200000, 'b');
  EXPECT_EQ(read_through(content), content);
}

TEST_F(ReaderTest, AByteOrderMarkAtTheStartIsDroppedOnlyWhenAsked) {
  const std::string mark = "\xEF\xBB\xBF";
  const std::string text = mark + "text " + mark + "%DATE%\n";
  const std::string scanned = "text " + mark + "<DATE>\n";
  EXPECT_EQ(read_through(text), mark + scanned);
  strip_byte_order_marks = true;
  EXPECT_EQ(read_through(text), scanned);
  EXPECT_EQ(read_through(text, plain_handlers, true), mark + scanned);
  EXPECT_EQ(read_through(mark), "");
  // Not a whole mark: every byte stays.
  EXPECT_EQ(read_through("\xEF\xBB"), "\xEF\xBB");
  EXPECT_EQ(read_through("\xEF\xBB!"), "\xEF\xBB!");
  EXPECT_EQ(read_through(mark + mark + "x"), mark + "x");
}

TEST_F(ReaderTest, AByteOrderMarkThatAPipeGivesInPiecesIsDroppedWhole) {
  std::string fifo = directory_.path_of("fifo");
  if (std::system(("mkfifo '" + fifo + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "no FIFOs here";
  std::thread writer([&] {
    std::ofstream out(fifo, std::ios::binary);  // Waits for the reader.
    for (std::string_view piece : {"\xEF", "\xBB",
                                   "\xBF"
                                   "after"}) {
      out << piece << std::flush;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  strip_byte_order_marks = true;
  testing::output_capture output;
  input_file file{fifo};
  ASSERT_TRUE(open_current_input(fifo));
  process_file(file, plain_handlers);
  writer.join();
  EXPECT_EQ(output.text(), "after");
}

[[noreturn]] void fail_at_directive(scan_context&, std::string_view, std::size_t&) {
  throw run_failure("failed\n").in_input();
}

TEST_F(ReaderTest, AFailureAtADirectiveNotesItsPlaceInTheFile) {
  constexpr handler_table failing = {mark_include, fail_at_directive, mark_include, mark_include};
  // The directive stands beyond the first block, after a dropped byte order mark.
  strip_byte_order_marks = true;
  const std::string content =
      std::string("\xEF\xBB\xBF") + "a\n" + line_of(200000) + "b %DATE% c\n";
  try {
    read_through(content, failing);
    FAIL() << "the failing directive passed";
  } catch (const run_failure& failure) {
    ASSERT_EQ(failure.trace.places.size(), 1u);
    const trace_place& place = failure.trace.places[0];
    EXPECT_TRUE(place.at_directive);
    EXPECT_EQ(place.offset, static_cast<std::int64_t>(content.find("%DATE%") + 6));
    EXPECT_EQ(detail_lines(failure.trace), "  at " + place.path + ":3\n");
  }
}

TEST_F(ReaderTest, DirectoryDoesNotOpenAsAnInput) {
  // POSIX opens a directory for reading, and Windows refuses it as "access denied": both
  // give the same reason, and nothing is left open to be read.
  errno = 0;
  EXPECT_FALSE(open_current_input(directory_.path().string()));
  EXPECT_EQ(errno, EISDIR);
}

}  // namespace
}  // namespace splyx
