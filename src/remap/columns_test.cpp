#include "remap/columns.h"

#include <gtest/gtest.h>

#include <string>

namespace splyx::remap {
namespace {

// "Gr" "ü" (2 bytes) "ß" (2) " " "–" (3) " " "😀" (4 bytes, 2 units) "!" and a stray byte.
const std::string line = "Gr\xC3\xBC\xC3\x9F \xE2\x80\x93 \xF0\x9F\x98\x80!\xFF";

TEST(ColumnsTest, CountsUtf16UnitsBeforeEachByte) {
  struct place_case {
    std::size_t offset;
    unit_place place;
  };
  const place_case cases[] = {
      {0, {0, 0}},   {2, {2, 0}},   {3, {2, 1}},  {4, {3, 0}},
      {6, {4, 0}},   {7, {5, 0}},   {9, {5, 2}},  {10, {6, 0}},
      {11, {7, 0}},  {14, {7, 3}},  {15, {9, 0}}, {16, {10, 0}},  // the stray byte is one unit
      {17, {11, 0}}, {20, {14, 0}},                               // past the end, a unit a byte
  };
  for (const place_case& c : cases) {
    EXPECT_EQ(unit_place_of(line, c.offset), c.place) << "offset " << c.offset;
  }
}

TEST(ColumnsTest, FindsTheByteOfEachUnitAndBack) {
  for (std::size_t offset = 0; offset <= line.size() + 3; ++offset) {
    EXPECT_EQ(byte_offset_of(line, unit_place_of(line, offset)), offset) << "offset " << offset;
  }
  // The second unit of a surrogate pair is within its character: its first byte.
  EXPECT_EQ(byte_offset_of(line, {8, 0}), 11u);
  EXPECT_EQ(byte_offset_of(line, {8, 2}), 11u);
  // Bytes into a character that is not so long: its first byte.
  EXPECT_EQ(byte_offset_of(line, {0, 1}), 0u);
  EXPECT_EQ(byte_offset_of(line, {2, 2}), 2u);
  // A line that could not be read counts each unit as a byte.
  EXPECT_EQ(byte_offset_of("", {7, 0}), 7u);
  EXPECT_EQ(unit_place_of("", 7), (unit_place{7, 0}));
}

// "a", a tab, "b", "中" (3 bytes, wide), "e" and a combining acute (2 bytes), "x", a stray
// byte, "😀" (4 bytes, wide) and "!".
const std::string mixed =
    "a\tb\xE4\xB8\xAD"
    "e\xCC\x81x\xFF\xF0\x9F\x98\x80!";

struct column_case {
  std::size_t offset;
  std::int64_t column;
};

TEST(ColumnsTest, CountsColumnsOfEachByteInCharactersAndOnTheTerminal) {
  const column_case characters[] = {
      {0, 0}, {1, 1},  {2, 2},  {3, 3},  {5, 3},  {6, 4},   {7, 5},
      {9, 6}, {10, 7}, {11, 8}, {14, 8}, {15, 9}, {16, 10}, {18, 12},  // past the end
  };
  // The tab goes on to column 8; the mark takes none.
  const column_case display[] = {
      {0, 0},  {1, 1},   {2, 8},   {3, 9},   {4, 9},   {6, 11},  {7, 12},  {8, 12},
      {9, 12}, {10, 13}, {11, 14}, {14, 14}, {15, 16}, {16, 17}, {18, 19},
  };
  for (const column_case& c : characters) {
    EXPECT_EQ(column_of_byte_offset(mixed, column_unit::characters, c.offset), c.column)
        << "characters, offset " << c.offset;
  }
  for (const column_case& c : display) {
    EXPECT_EQ(column_of_byte_offset(mixed, column_unit::display, c.offset), c.column)
        << "display, offset " << c.offset;
  }
  for (std::size_t offset = 0; offset <= mixed.size() + 2; ++offset) {
    EXPECT_EQ(column_of_byte_offset(mixed, column_unit::bytes, offset),
              static_cast<std::int64_t>(offset));
  }
  // A tab that begins at a tab stop takes all 8 columns.
  EXPECT_EQ(column_of_byte_offset("12345678\tx", column_unit::display, 9), 16);
}

TEST(ColumnsTest, FindsTheByteOfEachColumn) {
  const column_case characters[] = {
      {0, 0}, {1, 1},  {2, 2},  {3, 3},  {6, 4},   {7, 5},
      {9, 6}, {10, 7}, {11, 8}, {15, 9}, {16, 10}, {18, 12},
  };
  // A column within the tab or a wide character is its first byte; the one after "e" is "x",
  // past the mark that takes none.
  const column_case display[] = {
      {0, 0},  {1, 1},   {1, 7},   {2, 8},   {3, 9},   {3, 10},  {6, 11},
      {9, 12}, {10, 13}, {11, 14}, {11, 15}, {15, 16}, {16, 17}, {18, 19},
  };
  for (const column_case& c : characters) {
    EXPECT_EQ(byte_offset_of_column(mixed, column_unit::characters, c.column), c.offset)
        << "characters, column " << c.column;
  }
  for (const column_case& c : display) {
    EXPECT_EQ(byte_offset_of_column(mixed, column_unit::display, c.column), c.offset)
        << "display, column " << c.column;
  }
  for (std::int64_t column = 0; column <= 20; ++column) {
    EXPECT_EQ(byte_offset_of_column(mixed, column_unit::bytes, column),
              static_cast<std::size_t>(column));
  }
}

TEST(ColumnsTest, GivesTheWidthsThatGccGivesCharacters) {
  struct width_case {
    char32_t code_point;
    int width;
  };
  // Each as gcc 12 counts it before a planted error.
  const width_case cases[] = {
      {U'a', 1},    {0x00E9, 1},  {0x0301, 0},   {0x200B, 0}, {0x200D, 0}, {0x00AD, 1}, {0x0600, 1},
      {0xE0001, 0}, {0x1160, 0},  {0xD7B0, 0},   {0x0903, 1}, {0x4E2D, 2}, {0x3000, 2}, {0xFF21, 2},
      {0x231A, 2},  {0x1F600, 2}, {0x2F800, 2},  {0x3248, 2}, {0x4DC0, 2}, {0xA960, 2}, {0x2FFF, 1},
      {0x3FFFD, 1}, {0xFFFD, 1},  {0x10FFFF, 1}, {0x01C0, 1},
  };
  for (const width_case& c : cases) {
    EXPECT_EQ(display_width(c.code_point), c.width)
        << "U+" << std::hex << static_cast<std::uint32_t>(c.code_point);
  }
}

}  // namespace
}  // namespace splyx::remap
