#include "text/reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "base/run_failure.h"
#include "support/test_support.h"
#include "text/scan_context.h"

namespace splyx {
namespace {

void mark_include(scan_context& context, std::string_view, std::size_t&) {
  context.run.output_stream.write("<I>");
}
void mark_date(scan_context& context, std::string_view, std::size_t&) {
  context.run.output_stream.write("<DATE>");
}

// Handlers that only mark a keyword, so that the reader is checked apart from the directives.
const handler_table plain_handlers{{include_keyword, mark_include},
                                   {date_keyword, mark_date},
                                   {define_keyword, mark_include},
                                   {invoke_keyword, mark_include}};

class ReaderTest : public ::testing::Test {
 protected:
  // Writes `content` to a file, reads it through the reader in a run with `settings` and
  // returns what was written.
  std::string read_through(const std::string& content,
                           const handler_table& handlers = plain_handlers, bool first_input = false,
                           run_settings settings = {}) {
    std::string path = directory_.write("input.txt", content);
    run_state run(settings);
    testing::output_capture output(run);
    input_file file{path, first_input};
    EXPECT_EQ(run.current_input.open(path), 0);
    process_file(run, file, handlers);
    return output.text();
  }
  std::string read_stripping(const std::string& content,
                             const handler_table& handlers = plain_handlers,
                             bool first_input = false) {
    return read_through(content, handlers, first_input, {.strip_byte_order_marks = true});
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
  for (std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{64}, default_block_size}) {
    SCOPED_TRACE(block);
    std::string content = line_of(3 * block + 17, 'a');
    for (int i = 0; i < 2000; ++i)
      content += "line " + std::to_string(i) + " 100%\n";
    content += std::string(2 * block + 5, 'b') + std::string(date_keyword);
    std::string expected = content.substr(0, content.size() - date_keyword.size()) + "<DATE>";
    EXPECT_EQ(read_through(content, plain_handlers, false, {.block_size = block}), expected);
  }
}

TEST_F(ReaderTest, AByteOrderMarkAtTheStartIsDroppedOnlyWhenAsked) {
  const std::string mark = "\xEF\xBB\xBF";
  const std::string text = mark + "text " + mark + "%DATE%\n";
  const std::string scanned = "text " + mark + "<DATE>\n";
  EXPECT_EQ(read_through(text), mark + scanned);
  EXPECT_EQ(read_stripping(text), scanned);
  EXPECT_EQ(read_stripping(text, plain_handlers, true), mark + scanned);
  EXPECT_EQ(read_stripping(mark), "");
  // Not a whole mark: every byte stays.
  EXPECT_EQ(read_stripping("\xEF\xBB"), "\xEF\xBB");
  EXPECT_EQ(read_stripping("\xEF\xBB!"), "\xEF\xBB!");
  EXPECT_EQ(read_stripping(mark + mark + "x"), mark + "x");
}

TEST_F(ReaderTest, AByteOrderMarkThatAPipeGivesInPiecesIsDroppedWhole) {
#ifdef _WIN32
  GTEST_SKIP() << "no FIFOs on Windows";
#endif
  std::string fifo = directory_.path_of("fifo");
  ASSERT_EQ(std::system(("mkfifo '" + fifo + "'").c_str()), 0);
  std::thread writer([&] {
    std::ofstream out(fifo, std::ios::binary);  // Waits for the reader.
    for (std::string_view piece : {"\xEF", "\xBB",
                                   "\xBF"
                                   "after"}) {
      out << piece << std::flush;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  run_state run({.strip_byte_order_marks = true});
  testing::output_capture output(run);
  input_file file{fifo};
  ASSERT_EQ(run.current_input.open(fifo), 0);
  process_file(run, file, plain_handlers);
  writer.join();
  EXPECT_EQ(output.text(), "after");
}

[[noreturn]] void fail_at_directive(scan_context&, std::string_view, std::size_t&) {
  throw run_failure("failed\n").in_input();
}

TEST_F(ReaderTest, AFailureAtADirectiveNotesItsPlaceInTheFile) {
  const handler_table failing{{include_keyword, mark_include},
                              {date_keyword, fail_at_directive},
                              {define_keyword, mark_include},
                              {invoke_keyword, mark_include}};
  // The directive stands beyond the first block, after a dropped byte order mark.
  const std::string content =
      std::string("\xEF\xBB\xBF") + "a\n" + line_of(200000) + "b %DATE% c\n";
  try {
    read_stripping(content, failing);
    FAIL() << "the failing directive passed";
  } catch (const run_failure& failure) {
    ASSERT_EQ(failure.trace.places.size(), 1u);
    const trace_place& place = failure.trace.places[0];
    EXPECT_TRUE(place.at_directive);
    // Where the directive begins, so that a message can give its column.
    EXPECT_EQ(place.offset, static_cast<std::int64_t>(content.find(date_keyword)));
    EXPECT_EQ(detail_lines(failure.trace), "  at " + place.path + ":3\n");
  }
}

TEST_F(ReaderTest, DirectoryDoesNotOpenAsAnInput) {
  // POSIX opens a directory for reading, and Windows refuses it as "access denied": both
  // give the same reason, and nothing is left open to be read.
  run_state run;
  EXPECT_EQ(run.current_input.open(directory_.path().string()), EISDIR);
  EXPECT_EQ(run.current_input.depth(), 0u);
}

}  // namespace
}  // namespace splyx
