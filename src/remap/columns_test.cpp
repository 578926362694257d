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

}  // namespace
}  // namespace splyx::remap
