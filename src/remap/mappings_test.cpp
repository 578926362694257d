/*
 * Checks mapping_table on small hand-encoded texts. The tests decode a text and compare whole
 * lines of segments or single lookups through covering(); the last one runs a table of malformed
 * texts and compares the message, line and segment of the error. In these texts A stands for 0, C
 * for 1 and D for -1.
 */
#include "remap/mappings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace splyx::remap {
namespace {

// Copies the line into a vector, because std::span has no == to compare with.
std::vector<segment> line_of(const mapping_table& table, std::size_t line) {
  auto segments = table.line(line);
  return {segments.begin(), segments.end()};
}

TEST(MappingsTest, AddsUpTheRelativeFieldsOfEachSegment) {
  // Line 0: [0, 0,0,0] [9, 0,1,17, name 0]; line 1 empty; line 2: [0, 0,2,0] [6] [10, 1,0,0,
  // name 1]. The generated column starts again on each line; the other fields go on.
  mapping_table table = mapping_table::decode("AAAA,SACiBA;;AACjB,M,ICFAC", 2, 2);
  ASSERT_EQ(table.line_count(), 3u);
  EXPECT_EQ(line_of(table, 0),
            (std::vector<segment>{{0, 0, 0, 0, std::nullopt}, {9, 0, 1, 17, 0}}));
  EXPECT_TRUE(line_of(table, 1).empty());
  EXPECT_EQ(line_of(table, 2), (std::vector<segment>{{0, 0, 2, 0, std::nullopt},
                                                     {6, std::nullopt, 0, 0, std::nullopt},
                                                     {10, 1, 0, 0, 1}}));
  EXPECT_TRUE(line_of(table, 3).empty());
}

TEST(MappingsTest, DecodesLongAndNegativeValues) {
  // 1000 is "w+B"; -1000 is "x+B"; 16 is "gB" (a continuation digit).
  mapping_table table = mapping_table::decode("w+BAgBw+B,x+BAAD", 1, 0);
  // In the order of their columns, as lookups take them.
  EXPECT_EQ(line_of(table, 0), (std::vector<segment>{{0, 0, 16, 999, std::nullopt},
                                                     {1000, 0, 16, 1000, std::nullopt}}));
}

TEST(MappingsTest, FindsTheSegmentThatCoversAColumn) {
  // Written out of order: looked up in the order of their columns.
  mapping_table table = mapping_table::decode("UAAU,TAAT;KAAD", 1, 0);
  ASSERT_EQ(table.line_count(), 2u);
  EXPECT_EQ(table.covering(0, 0), nullptr);  // nothing before the first
  EXPECT_EQ(table.covering(0, 1)->column, 1);
  EXPECT_EQ(table.covering(0, 9)->source_column, 1);
  EXPECT_EQ(table.covering(0, 10)->source_column, 10);
  EXPECT_EQ(table.covering(0, 100)->source_column, 10);
  EXPECT_EQ(table.covering(1, 4), nullptr);
  // "K" is 5, counted from 0 again. Carried over from column 1 of the line before, the segment
  // would start at 6 and this lookup would find nothing.
  EXPECT_EQ(table.covering(1, 5)->column, 5);
  EXPECT_EQ(table.covering(2, 0), nullptr);  // past the last line
}

TEST(MappingsTest, EmptyMappingsHaveOneLineWithoutSegments) {
  mapping_table table = mapping_table::decode("", 0, 0);
  EXPECT_EQ(table.line_count(), 1u);
  EXPECT_EQ(table.covering(0, 0), nullptr);
}

TEST(MappingsTest, RefusesMalformedSegmentsWithTheirPlace) {
  struct error_case {
    std::string mappings;
    std::string what;
    std::size_t line;
    std::size_t segment;
  };
  // Lines and segments count from 0 here. In "AAAC,AAAD,AAAD" the source column goes 1, 0, -1, so
  // the third segment fails. Both rows of too large values stop at their eighth digit.
  const error_case cases[] = {
      {"AAAA;AAAg", "a value cut off at the end of a segment (truncated VLQ)", 1, 0},
      {"AAAA,A*AA", "\"*\" is not a Base64 character", 0, 1},
      {"AA=A", "\"=\" is not a Base64 character", 0, 0},
      {"AA", "a segment of 2 fields (1, 4 or 5 are allowed)", 0, 0},
      {";;AAA", "a segment of 3 fields (1, 4 or 5 are allowed)", 2, 0},
      {"AAAAAA", "a segment of more than 5 fields", 0, 0},
      {"AAAA,,AAAA", "an empty segment", 0, 1},
      {"AAAA;,AAAA", "an empty segment", 1, 0},
      {"ACAA", "the source index is out of range", 0, 0},
      {"AAAAC", "the name index is out of range", 0, 0},
      {"D", "a negative generated column", 0, 0},
      {"AADA", "a negative source line", 0, 0},
      {"AAAC,AAAD,AAAD", "a negative source column", 0, 2},
      {"gggggggB", "a value too large for a column, a line or an index", 0, 0},
      {"ggggggggggggggggA", "a value too large for a column, a line or an index", 0, 0},
  };
  for (const error_case& c : cases) {
    SCOPED_TRACE(c.mappings);
    try {
      // With one source and one name, index 0 is the sole valid one, which "ACAA" and "AAAAC"
      // overstep by one.
      mapping_table::decode(c.mappings, 1, 1);
      ADD_FAILURE() << "no error";
    } catch (const mappings_error& error) {
      EXPECT_EQ(error.what, c.what);
      EXPECT_EQ(error.line, c.line);
      EXPECT_EQ(error.segment, c.segment);
    }
  }
}

}  // namespace
}  // namespace splyx::remap
