/*
 * Checks the exact list and order of names for a relative output with a map folder, for one
 * without any folder, and for an absolute one.
 */
#include "remap/output_names.h"

#include <gtest/gtest.h>

#include "platform/file_names.h"

namespace splyx::remap {
namespace {

TEST(OutputNamesTest, AreTheNamesToolsPrintForTheOutputLongestFirst) {
  std::vector<std::string> expected = {platform::absolute_name("maps/build/out.txt"),
                                       platform::absolute_name("build/out.txt"),
                                       "maps/build/out.txt",
                                       "./build/out.txt",
                                       "build/out.txt",
                                       "out.txt"};
  EXPECT_EQ(output_names("build/out.txt", "maps/"), expected);
  // Beside a map in the working folder, and for a name without a folder, names come once.
  expected = {platform::absolute_name("out.txt"), "./out.txt", "out.txt"};
  EXPECT_EQ(output_names("out.txt", ""), expected);
}

TEST(OutputNamesTest, AnAbsoluteNameIsNotJoinedToAnything) {
  std::string absolute = platform::absolute_name("out.txt");
  std::vector<std::string> names = output_names(absolute, "maps/");
  // The folder "maps/" adds nothing here, and the absolute form of an already absolute name is
  // that name, so three candidates shrink to two.
  EXPECT_EQ(names, (std::vector<std::string>{absolute, "out.txt"}));
}

}  // namespace
}  // namespace splyx::remap
