/*
 * Checks the table through its public calls alone: lookup across growth, redefinition and
 * clearing, then which texts get a text_to_scan and how long a share of it lives.
 */
#include "substitution/macro_table.h"

#include <gtest/gtest.h>

#include <string>

namespace splyx {
namespace {

TEST(MacroTableTest, FindsEveryDefinitionThroughGrowthAndRedefinition) {
  macro_table table;
  EXPECT_EQ(table.find("A"), nullptr);
  for (int i = 0; i < 5000; ++i)
    table.define("m" + std::to_string(i), "v" + std::to_string(i));
  // Redefinitions replace the text and add no entry.
  for (int i = 0; i < 5000; i += 7)
    table.define("m" + std::to_string(i), "w" + std::to_string(i));
  EXPECT_EQ(table.size(), 5000u);
  for (int i = 0; i < 5000; ++i) {
    const macro_def* found = table.find("m" + std::to_string(i));
    // Fatal, since the next line dereferences `found`.
    ASSERT_NE(found, nullptr) << i;
    EXPECT_EQ(found->text, (i % 7 == 0 ? "w" : "v") + std::to_string(i));
  }
  // Names are compared whole and byte for byte.
  EXPECT_EQ(table.find("m"), nullptr);
  EXPECT_EQ(table.find("m12 "), nullptr);
  EXPECT_EQ(table.find("M12"), nullptr);
  // The explicit length keeps the NUL in the name, so a comparison that stopped there would
  // wrongly find "m12".
  EXPECT_EQ(table.find(std::string("m12\0", 4)), nullptr);
  table.clear();
  EXPECT_EQ(table.find("m12"), nullptr);
  EXPECT_EQ(table.size(), 0u);
}

TEST(MacroTableTest, OnlyTextsWithAKeywordAreScanned) {
  macro_table table;
  // A "%" or the first letter of a keyword is not enough to make a text one to scan.
  table.define("plain", "100% plain, %D, %M");
  table.define("date", "on %DATE%");
  table.define("empty", "");
  EXPECT_EQ(table.find("plain")->text_to_scan, nullptr);
  EXPECT_EQ(table.find("empty")->text_to_scan, nullptr);
  ASSERT_NE(table.find("date")->text_to_scan, nullptr);
  EXPECT_EQ(*table.find("date")->text_to_scan, "on %DATE%");
}

TEST(MacroTableTest, AScanKeepsItsTextWhenTheMacroIsRedefined) {
  macro_table table;
  table.define("A", "[%M,B%]");
  // Copies the shared pointer, not the macro_def pointer, which is valid only until the next
  // define.
  auto scanned = table.find("A")->text_to_scan;
  table.define("A", "new %DATE%");
  EXPECT_EQ(*scanned, "[%M,B%]");
  EXPECT_EQ(*table.find("A")->text_to_scan, "new %DATE%");
}

}  // namespace
}  // namespace splyx
