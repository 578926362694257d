/*
 * Checks which names expand_wildcards gives for an argument and the origin it marks them with. The
 * Windows tests set up real files in a scratch directory, new for each test, expand a pattern
 * there and compare whole lists, so order counts too. names_of reduces an expansion to its names
 * and checks their common origin on the way. Elsewhere only the test of names without a pattern is
 * built.
 */
#include "platform/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "platform/unicode.h"
#endif

#include "support/test_support.h"

namespace splyx::platform {
namespace {

// The names of an expansion, and whether a pattern found them.
std::vector<std::string> names_of(const std::vector<expanded_name>& expansion, name_origin origin) {
  std::vector<std::string> names;
  for (const expanded_name& name : expansion) {
    // A wrong origin is reported without ending the loop, so the caller still compares the full
    // list.
    EXPECT_EQ(name.origin, origin) << name.name;
    names.push_back(name.name);
  }
  return names;
}

#ifdef _WIN32

class WildcardTest : public ::testing::Test {
 protected:
  std::string make_file(const std::string& name, DWORD attributes = 0) {
    std::string path = scratch_.write(name, "text");
    if (attributes != 0) {
      EXPECT_TRUE(SetFileAttributesW(system_path(path).c_str(), attributes)) << path;
    }
    return path;
  }
  // The pattern `name` in the scratch directory.
  std::string pattern(const std::string& name) const { return scratch_.path_of(name); }

  testing::scoped_temp_directory scratch_;
};

TEST_F(WildcardTest, HiddenSystemFilesAndDirectoriesArePassedOver) {
  std::string plain = make_file("a.txt");
  make_file("hidden.txt", FILE_ATTRIBUTE_HIDDEN);
  make_file("system.txt", FILE_ATTRIBUTE_SYSTEM);
  make_file("both.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  // Read-only is not among the attributes passed over, so this file stays a match.
  std::string read_only = make_file("r.txt", FILE_ATTRIBUTE_READONLY);
  // The name fits the pattern, so only the directory attribute can keep it out.
  std::filesystem::create_directory(scratch_.path() / "dir.txt");
  EXPECT_EQ(names_of(expand_wildcards(pattern("*.txt")), name_origin::matched),
            (std::vector<std::string>{plain, read_only}));
  // Made writable again, so that the scratch directory can be removed.
  SetFileAttributesW(system_path(read_only).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WildcardTest, APatternOfOnlySkippedFilesMatchesNothing) {
  make_file("hidden.txt", FILE_ATTRIBUTE_HIDDEN);
  make_file("system.txt", FILE_ATTRIBUTE_SYSTEM);
  EXPECT_EQ(names_of(expand_wildcards(pattern("*.txt")), name_origin::unmatched_pattern),
            (std::vector<std::string>{pattern("*.txt")}));
}

TEST_F(WildcardTest, WhatTheFilterLeavesOutIsNotAMatch) {
  std::string a = make_file("a.txt");
  std::string b = make_file("b.txt");
  auto without = [](const std::string& left_out) {
    return [left_out](const std::string& name) { return name == left_out; };
  };
  EXPECT_EQ(names_of(expand_wildcards(pattern("*.txt"), without(a)), name_origin::matched),
            (std::vector<std::string>{b}));
  // "a*" finds a.txt alone; once the filter drops it no name is left, and the pattern itself comes
  // back.
  EXPECT_EQ(names_of(expand_wildcards(pattern("a*"), without(a)), name_origin::unmatched_pattern),
            (std::vector<std::string>{pattern("a*")}));
}

TEST_F(WildcardTest, APatternAfterTheVerbatimPrefixIsExpanded) {
  std::string a = make_file("a.txt");
  // The second "?" stands for the dot of a.txt. The prefix belongs to the directory part, which is
  // put before the found name unchanged.
  EXPECT_EQ(names_of(expand_wildcards("\\\\?\\" + pattern("a?txt")), name_origin::matched),
            (std::vector<std::string>{"\\\\?\\" + a}));
}

#endif

TEST(ExpandWildcardsTest, ANameWithoutAPatternIsTheNameAsWritten) {
  // The "?" of the "\\?\" form is no pattern.
  for (std::string_view name : {"a.txt", "-", "dir\\a.txt", "\\\\?\\C:\\a.txt"}) {
    // No search is made for these names, so none of the files has to exist.
    EXPECT_EQ(names_of(expand_wildcards(name), name_origin::as_written),
              (std::vector<std::string>{std::string(name)}));
  }
}

}  // namespace
}  // namespace splyx::platform
