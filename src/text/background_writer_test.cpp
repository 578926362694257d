#include "text/background_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/destination.h"
#include "support/test_support.h"

namespace splyx {
namespace {

TEST(BackgroundWriterTest, WritesPiecesInOrderAndAllBeforeItEnds) {
  testing::scoped_temp_directory scratch;
  std::string path = scratch.path_of("out.txt");
  std::vector<std::string> pieces;
  std::string expected;
  for (int index = 0; index < 50; ++index) {
    pieces.push_back(std::string(10000 + index, static_cast<char>('a' + index % 26)));
    expected += pieces.back();
  }
  {
    auto opened = platform::open_destination(path, false);
    ASSERT_TRUE(opened);
    platform::file* output = &opened->opened;
    background_writer writer;
    // Nothing in hand: nothing to wait for.
    EXPECT_EQ(writer.wait(), 0);
    std::string written;
    for (std::size_t index = 0; index + 1 < pieces.size(); ++index) {
      writer.start(*output, pieces[index]);
      EXPECT_EQ(writer.wait(), 0);
      // The reader relies on it: once wait() returns, the piece is in the file.
      written += pieces[index];
      ASSERT_EQ(testing::contents_of(path), written) << "piece " << index;
    }
    // The last piece is not waited for: ending the writer writes it.
    writer.start(*output, pieces.back());
  }
  EXPECT_EQ(testing::contents_of(path), expected);
}

TEST(BackgroundWriterTest, GivesTheErrorOfAFailedWriteOnce) {
  testing::scoped_temp_directory scratch;
  std::string path = scratch.write("in.txt", "x");
  // A file open for reading only cannot be written.
  auto input = platform::file::open_for_reading(path);
  ASSERT_TRUE(input);
  background_writer writer;
  writer.start(*input, "bytes");
  EXPECT_NE(writer.wait(), 0);
  EXPECT_EQ(writer.wait(), 0);
  // A write made at once keeps its error for wait() in the same way.
  writer.write_at_once(*input, "bytes");
  EXPECT_NE(writer.wait(), 0);
  EXPECT_EQ(writer.wait(), 0);
}

}  // namespace
}  // namespace splyx
