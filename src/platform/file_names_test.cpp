#include "platform/file_names.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/path_syntax.h"

namespace splyx::platform {
namespace {

// `steps` below the working folder, joined by the system's separator.
std::string below_working(std::string_view steps) {
  std::string name = absolute_name(".");
  if (name.back() != directory_separator) name += directory_separator;
  return name + std::string(steps);
}

TEST(FileNamesTest, AnAbsoluteNameIsTakenFromTheWorkingFolderWithItsStepsTakenOut) {
  const std::string here = absolute_name(".");
  ASSERT_FALSE(here.empty());
  EXPECT_TRUE(here.size() == 1 || here.back() != directory_separator) << here;
#ifdef _WIN32
  EXPECT_EQ(absolute_name("a/./b\\..\\c\\"), below_working("a\\c"));
  // The system drops the dots and spaces that end a name.
  EXPECT_EQ(absolute_name(".\\all.txt. ."), below_working("all.txt"));
  EXPECT_EQ(absolute_name("C:\\x\\..\\y"), "C:\\y");
#else
  EXPECT_EQ(absolute_name("a/./b/../c/"), below_working("a/c"));
  EXPECT_EQ(absolute_name("/x/../y/"), "/y");
  EXPECT_EQ(absolute_name("/"), "/");
#endif
  EXPECT_EQ(folder_of("sub/out.map"), below_working("sub"));
  EXPECT_EQ(folder_of("out.map"), here);
}

TEST(FileNamesTest, AReferenceFromAFolderTakesTheStepsFromIt) {
  struct reference_case {
    std::string_view folder;  // from the working folder
    std::string_view name;
    std::string_view reference;
  };
  const reference_case cases[] = {
      {"build", "in.txt", "../in.txt"},
      {"build/maps", "parts/a.txt", "../../parts/a.txt"},
      {"parts", "parts/sub/a.txt", "sub/a.txt"},
      {"", "a b/c%d#e.txt", "a b/c%d#e.txt"},
      // A first step with a colon would read as a scheme.
      {"", "c:d.txt", "./c:d.txt"},
      {"", "9:x/y.txt", "./9:x/y.txt"},
      {"build", "9:x/y.txt", "../9:x/y.txt"},
  };
  for (const reference_case& c : cases) {
    std::string folder = absolute_name(c.folder.empty() ? "." : c.folder);
#ifdef _WIN32
    // A colon ends a drive on Windows: those names are no names of files there.
    if (std::string_view(c.name).find(':') != std::string_view::npos) continue;
#endif
    EXPECT_EQ(reference_from(folder, c.name), c.reference) << c.folder << " " << c.name;
  }
#ifdef _WIN32
  EXPECT_EQ(reference_from("C:\\w\\build", "C:\\w\\parts\\a.txt"), "../parts/a.txt");
  EXPECT_EQ(reference_from("C:\\w", "D:\\x.txt"), "D:\\x.txt");
#else
  EXPECT_EQ(reference_from(below_working("build"), "/usr/include/x.h"), "/usr/include/x.h");
#endif
}

}  // namespace
}  // namespace splyx::platform
