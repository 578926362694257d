#include "output/sink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/run_failure.h"
#include "platform/named_output.h"
#include "support/test_support.h"

namespace splyx {
namespace {

TEST(OutputTest, CrlfModeAddsCarriageReturnsOnlyToLoneLineFeeds) {
  struct crlf_case {
    std::string_view writes[3];
    std::string_view expected;
  };
  const crlf_case cases[] = {
      {{"a\nb\n"}, "a\r\nb\r\n"},
      {{"a\r\nb\r\n"}, "a\r\nb\r\n"},
      {{"a\rb\r"}, "a\rb\r"},
      {{"\n\n"}, "\r\n\r\n"},
      {{"\r\r\n"}, "\r\r\n"},
      // A pair split between two writes is still a pair, and a lone one is still lone.
      {{"a\r", "\nb"}, "a\r\nb"},
      {{"a", "\n", "\n"}, "a\r\n\r\n"},
      {{"\r", "x", "\n"}, "\rx\r\n"},
  };
  for (const auto& c : cases) {
    std::string memory;
    output_sink sink;
    sink.capture_into(memory, line_ends::crlf);
    for (auto text : c.writes)
      sink.write(text);
    sink.flush();
    EXPECT_EQ(memory, c.expected) << "first write: " << c.writes[0];
  }
}

TEST(OutputTest, CrlfModeLeavesAVerbatimTextAndWhatItIncludesAsTheyStand) {
  std::string memory;
  output_sink sink;
  sink.capture_into(memory, line_ends::crlf);
  sink.write("a\n");
  {
    verbatim_text utf16(sink);
    sink.write(std::string_view("\n\0b\0\n", 5));
    verbatim_text included(sink);
    sink.write("c\n");
  }
  // A carriage return and the line feed after it stay a pair, an empty verbatim text between.
  sink.write("\r");
  { verbatim_text empty(sink); }
  sink.write("\nd\n");
  sink.flush();
  EXPECT_EQ(memory, std::string_view("a\r\n\n\0b\0\nc\n\r\nd\r\n", 15));
}

TEST(OutputTest, KeepsEveryByteAcrossBufferSizes) {
  std::string memory;
  output_sink sink;
  sink.capture_into(memory);
  std::string expected;
  // Small, medium and larger-than-buffer writes interleaved.
  for (std::size_t size : {1u, 1000u, 70000u, 300000u, 5u, 131072u, 131071u}) {
    std::string piece(size, static_cast<char>('a' + size % 26));
    piece[0] = '\0';
    sink.write(piece);
    expected += piece;
  }
  sink.flush();
  EXPECT_EQ(memory, expected);
}

TEST(OutputTest, KeepsEveryByteOfShortPiecesOfEachSize) {
  // Short pieces are copied by size class with overlapping loads: every size, with no two
  // bytes of a piece alike, and across the point where the buffer fills.
  std::string memory;
  output_sink sink;
  sink.capture_into(memory);
  std::string expected;
  for (std::size_t round = 0; expected.size() <= 2 * output_sink::capacity; ++round) {
    for (std::size_t size = 1; size <= 40; ++size) {
      std::string piece;
      for (std::size_t at = 0; at < size; ++at)
        piece += static_cast<char>('0' + (at + round) % 64);
      sink.write(piece);
      expected += piece;
    }
  }
  sink.flush();
  EXPECT_EQ(memory, expected);
}

TEST(OutputTest, LargeRunGoesOutAtOnceBehindWhatWasCollected) {
  std::string memory;
  output_sink sink;
  sink.capture_into(memory);
  const std::string below(output_sink::direct_run - 1, 'b');
  const std::string run(output_sink::direct_run, 'r');
  sink.write("head ");
  sink.write(below);
  // Both fit the buffer and are only collected.
  EXPECT_EQ(memory, "");
  sink.write(run);
  // The run would still fit, yet it goes out at once, after what came before it.
  EXPECT_EQ(memory, "head " + below + run);
  sink.write("tail");
  EXPECT_EQ(memory.size(), 5 + below.size() + run.size());
  sink.flush();
  EXPECT_EQ(memory, "head " + below + run + "tail");
}

TEST(OutputTest, CrlfModeStaysExactAroundLargeRuns) {
  const std::string large(output_sink::direct_run + 3, 'x');
  const std::string writes[] = {"a\r", "\n" + large + "\n", large + "\r", "\n\n" + large,
                                "\r\n" + large + "\r\n" + large};
  std::string expected =
      "a\r\n" + large + "\r\n" + large + "\r\n\r\n" + large + "\r\n" + large + "\r\n" + large;
  std::string memory;
  output_sink sink;
  sink.capture_into(memory, line_ends::crlf);
  for (const std::string& text : writes)
    sink.write(text);
  sink.flush();
  EXPECT_EQ(memory.size(), expected.size());
  EXPECT_TRUE(memory == expected);
}

TEST(OutputTest, DroppingSinkTakesEverythingAndHandsNothingOver) {
  std::string memory;
  output_sink sink;
  sink.capture_into(memory);
  sink.write("collected before");
  sink.drop_all(line_ends::crlf, "out.txt");
  // What was collected went to the target of then.
  EXPECT_EQ(memory, "collected before");
  const std::string large(output_sink::direct_run + 1, 'x');
  for (const std::string& text : {std::string("a\nb"), large, std::string(40, 'y')})
    sink.write(text);
  sink.flush();
  EXPECT_NO_THROW(sink.close());
  EXPECT_EQ(memory, "collected before");
  // Taken away and given back, the dropping goes on; in between the output is kept.
  std::string again;
  auto dropping = sink.capture_into(again);
  sink.write("kept");
  sink.restore(std::move(dropping));
  sink.write("dropped");
  sink.flush();
  EXPECT_EQ(again, "kept");
}

TEST(OutputTest, WriteErrorRaisesFailureNamingTheReason) {
  auto full = platform::open_destination("/dev/full", false);
  if (!full) GTEST_SKIP() << "no /dev/full here";
  output_sink sink;
  sink.write_to(std::move(full->opened), line_ends::as_is, "/dev/full");
  sink.write("lost");
  try {
    sink.flush();
    FAIL() << "the write to /dev/full passed for a success";
  } catch (const run_failure& failure) {
    EXPECT_EQ(failure.message, "splyx: error writing /dev/full: No space left on device\n");
  }
}

// A sink into out.txt and an input, in.txt, whose views it is handed.
class SinkWithViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform::has_mapped_views) GTEST_SKIP() << "this platform makes no views of files";
  }
  // Writes `text` as the input and opens it, and sends the sink to out.txt.
  void start(const std::string& text) {
    path = directory.write("in.txt", text);
    input = platform::file::open_for_reading(path);
    ASSERT_TRUE(input);
    out = directory.path_of("out.txt");
    auto opened = platform::open_destination(out, false);
    ASSERT_TRUE(opened);
    sink.write_to(std::move(opened->opened), line_ends::as_is, "out.txt");
  }

  testing::scoped_temp_directory directory;
  std::string path;
  std::optional<platform::file> input;
  std::string out;
  output_sink sink;
};

TEST_F(SinkWithViewsTest, CopiedStretchesStandInOrderBetweenWhatIsCollected) {
  std::string text;
  for (int line = 0; text.size() < 3 * 65536; ++line)
    text += "line " + std::to_string(line) + "\n";
  ASSERT_NO_FATAL_FAILURE(start(text));
  // Collected, copied, collected again: each piece lands after the one before, whichever
  // side wrote it.
  std::string expected;
  for (std::size_t at = 0; at + 65536 <= text.size(); at += 65536) {
    sink.write("<");
    auto view = platform::mapped_view::map(*input, static_cast<std::int64_t>(at), 65536);
    ASSERT_TRUE(view);
    EXPECT_TRUE(sink.write_mapped(std::move(*view), 60000, output_sink::mapped_source::file));
    expected += "<" + text.substr(at, 60000);
  }
  sink.write(">");
  sink.close();
  EXPECT_EQ(testing::contents_of(out), expected + ">");

  // A file cut short before its copy is told by the copy, not as a failure to write.
  auto again = platform::open_destination(out, false);
  ASSERT_TRUE(again);
  sink.write_to(std::move(again->opened), line_ends::as_is, "out.txt");
  auto view = platform::mapped_view::map(*input, 0, 65536);
  ASSERT_TRUE(view);
  std::filesystem::resize_file(path, 100);
  EXPECT_FALSE(sink.write_mapped(std::move(*view), 65536, output_sink::mapped_source::file));
  EXPECT_NO_THROW(sink.close());
}

TEST_F(SinkWithViewsTest, PiecesOfEverySizeReachTheFileInTheOrderWritten) {
  const std::string text = testing::numbered_text(6 << 20);
  ASSERT_NO_FATAL_FAILURE(start(text));
  // Pieces of every size the sink treats its own way: short ones, one that fills a room, runs
  // longer than the buffer, and viewed stretches between them, copied and written.
  std::string expected;
  std::size_t at = 0;
  auto next = [&](std::size_t size) {
    std::string_view piece = std::string_view(text).substr(at, size);
    at += size;
    expected += piece;
    return piece;
  };
  for (int round = 0; at + (3 << 20) / 2 < text.size(); ++round) {
    for (int piece = 0; piece < 200; ++piece)
      sink.write(next(1 + static_cast<std::size_t>(piece) % 40));
    std::string_view filled = next(5000);
    output_sink::room room = sink.room_for(filled.size());
    sink.keep_room_to(std::copy(filled.begin(), filled.end(), room.start));
    sink.write(next(output_sink::direct_run));
    sink.write(next(4 * output_sink::capacity + 12345));
    if (round % 2 == 1) {
      auto view = platform::mapped_view::map(*input, static_cast<std::int64_t>(at), 70000);
      ASSERT_TRUE(view);
      auto from =
          round % 4 == 1 ? output_sink::mapped_source::file : output_sink::mapped_source::memory;
      EXPECT_TRUE(sink.write_mapped(std::move(*view), 65536, from));
      next(65536);
    }
  }
  sink.write(next(2 * output_sink::capacity + 7));
  sink.close();
  EXPECT_EQ(testing::contents_of(out), expected);
}

}  // namespace
}  // namespace splyx
