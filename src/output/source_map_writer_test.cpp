#include "output/source_map_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "output/sink.h"
#include "platform/unicode.h"

namespace splyx {
namespace {

TEST(SourceMapTest, ColumnsCountUtf16UnitsAndOneForEachBrokenByte) {
  struct column_case {
    std::vector<std::string_view> pieces;
    std::int64_t units;
  };
  const column_case cases[] = {
      {{"plain ascii text"}, 16},
      {{"\xC3\xA9t\xC3\xA9"}, 3},                     // two-byte characters
      {{"\xE2\x9C\x93 \xE2\x82\xAC"}, 3},             // three-byte characters
      {{"\xF0\x9D\x84\x9E"}, 2},                      // beyond U+FFFF: a surrogate pair
      {{"\xC3", "\xA9", "\xF0\x9D", "\x84\x9E"}, 3},  // characters split between pieces
      {{"\xFF\xFE"}, 2},                              // bytes that begin nothing
      {{"\x80\x80\x80"}, 3},                          // stray continuation bytes
      {{"\xE2\x9C"
        "a"},
       3},                    // a character cut short by another
      {{"\xED\xA0\x80"}, 3},  // an encoded surrogate
      {{"\xC0\xAF"}, 2},      // an overlong form
      {{"\xE2\x9C"}, 2},      // unfinished at the end of the line
      {{"12345678\xC3\xA9"
        "12345678"},
       17},  // the ASCII words around a character
  };
  for (const column_case& c : cases) {
    utf16_column column;
    for (std::string_view piece : c.pieces)
      column.add(piece);
    EXPECT_EQ(column.units(), c.units) << c.pieces.front();
  }
}

// The count in pieces agrees with the platform's decoder of whole texts, wherever the pieces
// are cut: random bytes, mostly beyond ASCII, cut at every place and into pieces of one.
TEST(SourceMapTest, ColumnsInPiecesAgreeWithTheWholeTextDecoder) {
  std::uint32_t state = 12345;
  auto next_byte = [&state] {
    state = state * 1103515245u + 12345u;
    unsigned value = (state >> 16) & 0xFF;
    // Lead and continuation bytes more often than chance gives them.
    return static_cast<char>(value < 96    ? 0x80 + value % 64
                             : value < 160 ? 0xC0 + value % 64
                                           : value);
  };
  for (int trial = 0; trial < 200; ++trial) {
    std::string text;
    for (int i = 0; i < 24; ++i)
      text += next_byte();
    std::int64_t whole = 0;
    for (std::size_t at = 0; at < text.size();) {
      platform::utf8_character character = platform::utf8_character_at(text, at);
      whole += static_cast<std::int64_t>(character.units);
      at += character.bytes;
    }
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      utf16_column column;
      column.add(std::string_view(text).substr(0, cut));
      column.add(std::string_view(text).substr(cut));
      ASSERT_EQ(column.units(), whole) << "trial " << trial << ", cut at " << cut;
    }
    utf16_column bytewise;
    for (char byte : text)
      bytewise.add(std::string_view(&byte, 1));
    ASSERT_EQ(bytewise.units(), whole) << "trial " << trial << ", a byte at a time";
  }
}

TEST(SourceMapTest, ACursorFollowsLinesAndColumnsOfTheTextItPasses) {
  const std::string text =
      "ab\xC3\xA9"
      "cd\nxy\n\nlast";
  source_cursor cursor({0, 4, 7, -1}, text.data());
  EXPECT_EQ(cursor.advance_to(text.data()), (source_origin{0, 4, 7, -1}));
  EXPECT_EQ(cursor.advance_to(text.data() + 5), (source_origin{0, 4, 11, -1}));
  EXPECT_EQ(cursor.advance_to(text.data() + text.find("y")), (source_origin{0, 5, 1, -1}));
  EXPECT_EQ(cursor.advance_to(text.data() + text.find("last") + 2), (source_origin{0, 7, 2, -1}));
}

// A text whose first byte comes from where the test says.
class fixed_origin final : public text_origin {
 public:
  explicit fixed_origin(source_origin origin) : origin_(origin) {}
  source_origin first_byte(source_map_writer&, std::int32_t) const override { return origin_; }

 private:
  source_origin origin_;
};

// Writes `text`, a text of its own whose first byte comes from `from`, through `output`.
void copy(output_sink& output, source_origin from, std::string_view text) {
  written_text scope(output, fixed_origin(from), text.data());
  output.write(text);
}

// The map that `write` makes, writing through an output whose first stage is the writer of
// the map, for the output "out.txt"; `text` receives what reaches that output.
template <typename writes>
std::string map_of(writes write, std::string* text = nullptr) {
  std::string memory;
  std::string output_text;
  output_sink sink;
  output_sink output;
  sink.capture_into(memory);
  output.capture_into(output_text);
  source_map_writer map(&sink, "out.txt");
  output.put_first(&map);
  write(output, map);
  map.finish();
  sink.flush();
  output.flush();
  if (text != nullptr) *text = output_text;
  return memory;
}

TEST(SourceMapTest, CopiedLinesGetASegmentEachAndChangesOfOriginOneMore) {
  std::string written;
  std::string map = map_of(
      [](output_sink& output, source_map_writer& writer) {
        std::int32_t main = writer.source_of("main.txt");
        std::int32_t part = writer.source_of("parts/a.txt");
        std::int32_t chain = writer.name_of("included from main.txt:2");
        // "one\ntwo " from main.txt's start, then the part's two lines, then main.txt goes on.
        copy(output, {main, 0, 0, -1}, "one\ntwo ");
        copy(output, {part, 0, 0, chain}, "A\nB");
        copy(output, {main, 1, 20, -1}, " tail\n");
        EXPECT_EQ(writer.source_of("main.txt"), main);
      },
      &written);
  EXPECT_EQ(map,
            "{\"version\":3,\"file\":\"out.txt\",\"mappings\":\"AAAA;AACA,IC"
            "DAA;AACAA,CDAoB;\",\"sources\":[\"main.txt\",\"parts/a.txt\"],"
            "\"names\":[\"included from main.txt:2\"]}\n");
  // The stage passes every byte on.
  EXPECT_EQ(written, "one\ntwo A\nB tail\n");
}

TEST(SourceMapTest, TheDateMapsAllItsBytesToItsDirectiveAndLongDistancesTakeMoreDigits) {
  std::string map = map_of([](output_sink& output, source_map_writer& writer) {
    std::int32_t main = writer.source_of("m.txt");
    const std::string_view text = "x";
    {
      written_text scope(output, fixed_origin({main, 1000, 3, -1}), text.data());
      output.write_at("2027 January 01", text.data());
      // Goes on where the text before the date would have, yet gets a segment of its own.
      output.write(text);
    }
    copy(output, {main, 0, 0, -1}, "y");
  });
  // 1000 lines down is "w+B", and back up "x+B".
  EXPECT_NE(map.find("\"mappings\":\"AAw+BG,eAAA,CAx+BH\""), std::string::npos) << map;
}

// A definition between the two halves of a broken character joins them in the output, where
// they count as fewer columns than in the source. Where the text after it is cut into pieces
// (as the end of a reader's block cuts it) must not show in the map.
TEST(SourceMapTest, TheMapOfTextAfterAJoinedBrokenCharacterIsTheSameWhereverItIsCut) {
  const std::string source =
      "ab\xEF\xBF%DM,x:X:%\xBB\xBF"
      "0123456789\xE4\xB8\xAD tail\nnext \xE4\xB8\xAD line";
  const std::size_t after = source.find(":%") + 2;
  // Writes the source's first four bytes and everything after the definition, the latter cut
  // at `cuts`; the stage's own cursor over the source tells each piece's origin.
  auto map_cut_at = [&](std::vector<std::size_t> cuts) {
    return map_of([&](output_sink& output, source_map_writer& writer) {
      std::int32_t main = writer.source_of("main.txt");
      written_text scope(output, fixed_origin({main, 0, 0, -1}), source.data());
      output.write(std::string_view(source).substr(0, 4));
      cuts.push_back(source.size());
      std::size_t from = after;
      for (std::size_t cut : cuts) {
        output.write(std::string_view(source).substr(from, cut - from));
        from = cut;
      }
    });
  };
  const std::string whole = map_cut_at({});
  for (std::size_t cut = after + 1; cut < source.size(); ++cut)
    EXPECT_EQ(map_cut_at({cut}), whole) << "cut at " << cut;
  EXPECT_EQ(map_cut_at({after + 1, after + 2, after + 13, source.find("next") + 6}), whole);
}

// What an appended file held comes first, in the pieces its reads give: its lines map to
// nothing, and the first written byte stands where its last line ends.
TEST(SourceMapTest, TheBytesAFileHeldComeFirstWhereverTheyAreCut) {
  const std::string held = "old\n\npar\xC3\xA9";
  for (std::size_t cut = 0; cut <= held.size(); ++cut) {
    std::string map = map_of([&](output_sink& output, source_map_writer& writer) {
      writer.follow_existing(std::string_view(held).substr(0, cut));
      writer.follow_existing(std::string_view(held).substr(cut));
      copy(output, {writer.source_of("in.txt"), 0, 0, -1}, "x\ny\n");
    });
    EXPECT_NE(map.find("\"mappings\":\"A;A;A,IAAA;AACA;\""), std::string::npos)
        << "cut at " << cut << ": " << map;
  }
}

TEST(SourceMapTest, TextOfNoSourceHasSegmentsOfOneField) {
  std::string map = map_of([](output_sink& output, source_map_writer&) {
    copy(output, {}, "from the command line\nsecond");
  });
  EXPECT_NE(map.find("\"mappings\":\"A;A\""), std::string::npos) << map;
}

// A name in a C string is read back whole by a compiler; as it is, a name with line feeds
// makes the marker several lines, which the map counts.
TEST(SourceMapTest, MarkersWriteNamesAsCStringsOrAsTheyAre) {
  struct marker_case {
    std::string_view name;
    std::string_view format;
    marked_name names;
    std::string_view text;
    std::string_view mappings;
  };
  const marker_case cases[] = {
      {"q\"b\\s.c", "#line %L \"%F\"", marked_name::c_string, "#line 3 \"q\\\"b\\\\s.c\"\nx\n",
       ";AAEA;"},
      {"a\nb\r\x1B\tc.c", "#line %L \"%F\"", marked_name::c_string,
       "#line 3 \"a\\nb\\015\\033\tc.c\"\nx\n", ";AAEA;"},
      {"q\"a\nb", "// %F", marked_name::as_is, "// q\"a\nb\nx\n", ";;AAEA;"},
  };
  for (const marker_case& c : cases) {
    std::string text;
    std::string map = map_of(
        [&](output_sink& output, source_map_writer& writer) {
          writer.mark_lines(std::string(c.format), c.names);
          copy(output, {writer.source_of(c.name), 2, 0, -1}, "x\n");
        },
        &text);
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_NE(map.find("\"mappings\":\"" + std::string(c.mappings) + "\""), std::string::npos)
        << c.name << ": " << map;
  }
}

// The marker stage stands before the line ends of text mode: a marker line gets them too, and
// the views of a file no longer pass around the stages.
TEST(SourceMapTest, MarkersGoThroughTheLineEndsAfterThem) {
  std::string memory;
  output_sink output;
  output.capture_into(memory, line_ends::crlf);
  source_map_writer markers(nullptr, std::nullopt);
  markers.mark_lines("#line %L \"%F\"", marked_name::c_string);
  output.put_first(&markers);
  EXPECT_FALSE(output.writes_as_is());
  const std::int32_t part = markers.source_of("p.txt");
  copy(output, {part, 4, 0, -1}, "a\nb\n");
  output.flush();
  EXPECT_EQ(memory, "#line 5 \"p.txt\"\r\na\r\nb\r\n");
  // Taken away, the markers leave the line ends.
  output.put_first(nullptr);
  copy(output, {part, 9, 0, -1}, "c\n");
  output.flush();
  EXPECT_TRUE(memory.ends_with("b\r\nc\r\n")) << memory;
}

}  // namespace
}  // namespace splyx
