#include "base/failure_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_support.h"

namespace splyx {
namespace {

std::vector<std::string> numbered(std::size_t count) {
  std::vector<std::string> names;
  for (std::size_t index = 1; index <= count; ++index)
    names.push_back("m" + std::to_string(index));
  return names;
}

std::string lines_of(const std::vector<std::string>& names) {
  std::string lines;
  for (const std::string& name : names)
    lines += "  in macro " + name + "\n";
  return lines;
}

TEST(FailureTraceTest, TenLinesOfAKindAreShownAndMoreAreElidedInTheMiddle) {
  EXPECT_EQ(elided_lines("  in macro ", {}), "");
  EXPECT_EQ(elided_lines("  in macro ", numbered(10)), lines_of(numbered(10)));
  EXPECT_EQ(elided_lines("  in macro ", numbered(11)),
            lines_of({"m1", "m2", "m3", "m4", "m5"}) + "  ... 1 more\n" +
                lines_of({"m7", "m8", "m9", "m10", "m11"}));
  EXPECT_EQ(elided_lines("  included from ", numbered(200)),
            "  included from m1\n  included from m2\n  included from m3\n  included from m4\n"
            "  included from m5\n  ... 190 more\n  included from m196\n  included from m197\n"
            "  included from m198\n  included from m199\n  included from m200\n");
}

// The reading place of the file `path` as it is now, opened by its name, and so read again
// for its lines unless `counts_lines`.
reading_place reading_of(const std::string& path, bool counts_lines = false) {
  auto file = platform::file::open_for_reading(path);
  EXPECT_TRUE(file);
  return reading_place(path, file ? file->status() : platform::file_status{}, counts_lines);
}

class FailureTraceFileTest : public ::testing::Test {
 protected:
  // The place that a reader of `path` notes for the directive at `offset` of `content`,
  // with `content` passed to it in two pieces.
  trace_place place_in(const std::string& path, const std::string& content, std::size_t offset) {
    reading_place reading = reading_of(path);
    std::size_t half = offset / 2;
    reading.move_past(std::string_view(content).substr(0, half));
    return reading.at_directive(std::string_view(content).substr(half), offset - half);
  }

  testing::scoped_temp_directory directory_;
};

TEST_F(FailureTraceFileTest, TheLineOfADirectiveIsCountedFromTheFileWhenReported) {
  const std::string content = "one\ntwo\n" + std::string(300000, 'x') + "\n%DATE% here\nlast\n";
  std::string path = directory_.write("a.txt", content);
  failure_trace trace{true, "", {"inner", "outer"}, {}, {}, ""};
  trace.add_place(place_in(path, content, content.find("%DATE%") + 3));
  trace.add_place(trace_place{"main.txt", true, 0, 7, {}, {}});
  EXPECT_EQ(detail_lines(trace), "  in macro inner\n  in macro outer\n  at " + path +
                                     ":4\n  included from main.txt:7\n");
}

TEST_F(FailureTraceFileTest, AStreamThatCannotBeReadAgainHasItsLinesCountedAsTheyPass) {
  std::string path = directory_.write("a.txt", "");
  // Line feeds only, so that every counter is as full as it gets; pieces that end anywhere
  // in the steps of 64 bytes; and text with line feeds far apart.
  std::string mixed;
  for (int index = 0; index < 5000; ++index)
    mixed += std::string(static_cast<std::size_t>(index % 97), 'x') + "\n";
  for (const std::string& content : {std::string(100000, '\n'), mixed}) {
    reading_place reading = reading_of(path, true);
    std::string_view rest = content;
    for (std::size_t piece = 1; rest.size() > 70000; piece += 4099) {
      reading.move_past(rest.substr(0, piece));
      rest.remove_prefix(piece);
    }
    trace_place place = reading.at_directive(rest, rest.size());
    ASSERT_TRUE(place.line.has_value());
    EXPECT_EQ(*place.line, std::count(content.begin(), content.end(), '\n') + 1);
  }
}

// The line and column of the byte at `offset` of `content`, counted directly.
line_and_column counted_directly(std::string_view content, std::size_t offset) {
  std::string_view before = content.substr(0, offset);
  std::size_t last = before.rfind('\n');
  return {static_cast<std::int64_t>(std::count(before.begin(), before.end(), '\n')) + 1,
          static_cast<std::int64_t>(last == std::string_view::npos ? offset + 1 : offset - last)};
}

TEST_F(FailureTraceFileTest, PlacesAskedForInOrderAreCountedOnFromTheLastOne) {
  // Lines of every length, some longer than a piece; places in the text at hand, places after
  // pieces passed with no place asked for (read from the file again), and one place asked
  // for again after a later one.
  std::string content;
  for (int index = 0; index < 3000; ++index)
    content += std::string(static_cast<std::size_t>(index * 37 % 1500), 'x') + "\n";
  std::string path = directory_.write("a.txt", content);
  for (bool counts_lines : {false, true}) {
    SCOPED_TRACE(counts_lines ? "counted as it passes" : "read again");
    reading_place reading = reading_of(path, counts_lines);
    std::size_t passed = 0;
    for (std::size_t piece = 1; passed + piece < content.size(); piece += 9973) {
      std::string_view text = std::string_view(content).substr(passed);
      for (std::size_t at : {piece / 3, piece / 3, piece / 2, piece - 1}) {
        std::optional<line_and_column> place = reading.line_of(text, at);
        ASSERT_TRUE(place.has_value());
        EXPECT_EQ(*place, counted_directly(content, passed + at)) << "at " << passed + at;
      }
      if (piece % 2 == 0) {
        std::optional<line_and_column> earlier = reading.line_of(text, 0);
        ASSERT_TRUE(earlier.has_value());
        EXPECT_EQ(*earlier, counted_directly(content, passed));
      }
      reading.move_past(text.substr(0, piece));
      passed += piece;
      // A piece passed with no place asked for.
      reading.move_past(std::string_view(content).substr(passed, 5000));
      passed += 5000;
    }
  }
}

TEST_F(FailureTraceFileTest, APlaceInAFileChangedSinceItWasOpenedIsNotCounted) {
  const std::string content = "a\nb\n%include x%\n";
  std::string path = directory_.write("a.txt", content);
  reading_place reading = reading_of(path);
  reading.move_past(std::string_view(content).substr(0, 2));
  directory_.write("a.txt", "a\nb\nc\nd\n" + content);
  EXPECT_FALSE(reading.line_of(std::string_view(content).substr(2), 2).has_value());
}

TEST_F(FailureTraceFileTest, AFileChangedSinceItWasReadHasNoLineToTell) {
  const std::string content = "a\nb\n%include x%\n";
  std::string path = directory_.write("a.txt", content);
  trace_place place = place_in(path, content, content.find('%'));
  directory_.write("a.txt", "a\nb\nc\nd\n" + content);
  failure_trace trace{true, "No such file or directory", {}, {place}, {}, ""};
  EXPECT_EQ(detail_lines(trace), "  reason: No such file or directory\n  at " + path + "\n");
}

TEST_F(FailureTraceFileTest, AFailureOfTheFileItselfNamesOnlyTheFilesThatIncludedIt) {
  std::string inner = directory_.write("inner.txt", "text");
  std::string outer = directory_.write("outer.txt", "1\n2\n3 %include inner.txt%\n");
  failure_trace trace{true, "", {}, {}, {}, ""};
  trace.add_place(reading_of(inner).in_file());
  trace.add_place(reading_of(outer).at_directive("1\n2\n3 %include inner.txt%\n", 8));
  EXPECT_EQ(detail_lines(trace), "  included from " + outer + ":3\n");
}

TEST_F(FailureTraceFileTest, EveryNameAndTheReasonIsShownEscaped) {
  // Lines already counted: no file of these names is read.
  failure_trace trace{true,
                      "no\rreason",
                      {"m\x1b[2J", "outer\xc2\x9b"},
                      {trace_place{"in\a.txt", true, 10, 3, {}, {}},
                       trace_place{"two\nlines.txt", true, 4, 1, {}, {}}},
                      {"lib/in\a.txt"},
                      ""};
  EXPECT_EQ(detail_lines(trace),
            "  reason: no\\x0Dreason\n"
            "  also tried: lib/in\\x07.txt\n"
            "  in macro m\\x1B[2J\n"
            "  in macro outer\\xC2\\x9B\n"
            "  at in\\x07.txt:3\n"
            "  included from two\\x0Alines.txt:1\n");
}

TEST_F(FailureTraceFileTest, AFailureOfTheOutputGathersNothing) {
  failure_trace trace;
  trace.add_macro("m");
  trace.add_place(trace_place{"a.txt", true, 0, 1, {}, {}});
  EXPECT_EQ(detail_lines(trace), "");
}

}  // namespace
}  // namespace splyx
