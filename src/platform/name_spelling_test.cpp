/*
 * Checks both functions by the letters of names alone, making no files, with separate expectations
 * for Windows and for other systems.
 */
#include "platform/name_spelling.h"

#include <gtest/gtest.h>

namespace splyx::platform {
namespace {

TEST(NameSpellingTest, AbsoluteNamesTakeTheWorkingFolderAndTheirDotSteps) {
  // The working folder differs from run to run, so this result serves as the reference for the
  // other spellings, and only its start or end is checked below.
  std::string here = absolute_name("y.txt");
  ASSERT_FALSE(here.empty());
  EXPECT_EQ(absolute_name("x/../y.txt"), here);
  EXPECT_EQ(absolute_name("./y.txt"), here);
  EXPECT_EQ(absolute_name(here), here);
#ifdef _WIN32
  EXPECT_TRUE(here.ends_with("\\y.txt")) << here;
  EXPECT_EQ(absolute_name("Z:/a/b/../c.txt"), "Z:\\a\\c.txt");
#else
  EXPECT_TRUE(here.starts_with('/') && here.ends_with("/y.txt")) << here;
  // The "." step drops out first, then ".." takes "b" away, which leaves "/a/c.txt".
  EXPECT_EQ(absolute_name("/a/b/./../c.txt"), "/a/c.txt");
#endif
}

TEST(NameSpellingTest, SpellingsAreOneNameAsTheSystemReadsThem) {
  EXPECT_TRUE(same_name_spelling("out/all.c", "out/all.c"));
  EXPECT_FALSE(same_name_spelling("out/all.c", "out/all.h"));
  EXPECT_FALSE(same_name_spelling("all.c", "all.cc"));
#ifdef _WIN32
  // Windows reads names without regard to case, beyond ASCII too, and "/" as "\".
  EXPECT_TRUE(same_name_spelling("OUT\\ALL.C", "out/all.c"));
  EXPECT_TRUE(same_name_spelling("\xC3\x89t\xC3\xA9.c", "\xC3\xA9T\xC3\x89.C"));
#else
  EXPECT_FALSE(same_name_spelling("OUT/ALL.C", "out/all.c"));
  // Here a backslash is an ordinary character of a name, not a separator.
  EXPECT_FALSE(same_name_spelling("out\\all.c", "out/all.c"));
#endif
}

}  // namespace
}  // namespace splyx::platform
