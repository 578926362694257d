#include "platform/file_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/path_syntax.h"
#include "support/test_support.h"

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

// Names of files that do not exist yet are one file by the system's rules for names.
TEST(FileNamesTest, NamesOfOneFileNotMadeYetAreTheSameName) {
  testing::scoped_temp_directory scratch;
  const std::string root = scratch.path_of("");
  std::filesystem::create_directory(scratch.path() / "real");
  struct name_case {
    std::string a;
    std::string b;
    bool on_posix;
    bool on_windows;
  };
  const name_case cases[] = {
      {root + "out.txt", root + "out.txt", true, true},
      {root + "out.txt", root + "./real/../out.txt", true, true},
      {root + "out.txt", root + "other.txt", false, false},
      {root + "out.txt", root + "OUT.TXT", false, true},
      {root + "out.txt", root + "out.txt.", false, true},
      {root + "out.txt", root + "out.txt . ", false, true},
      {"out.txt", absolute_name("out.txt"), true, true},
  };
  for (const name_case& c : cases) {
#ifdef _WIN32
    bool expected = c.on_windows;
#else
    bool expected = c.on_posix;
#endif
    EXPECT_EQ(same_name(c.a, c.b), expected) << c.a << " " << c.b;
    EXPECT_EQ(one_file(c.a, c.b), expected) << c.a << " " << c.b;
  }
}

#ifndef _WIN32
// A link among the folders leads where the system leads the open: "up" from a linked
// folder is up from where the link points.
TEST(FileNamesTest, ALinkedFolderIsFollowedBeforeItsStepsUp) {
  testing::scoped_temp_directory scratch;
  std::filesystem::create_directories(scratch.path() / "deep" / "real");
  std::filesystem::create_directory_symlink(scratch.path() / "deep" / "real",
                                            scratch.path() / "link");
  EXPECT_TRUE(same_name(scratch.path_of("link/x.txt"), scratch.path_of("deep/real/x.txt")));
  EXPECT_TRUE(same_name(scratch.path_of("link/../x.txt"), scratch.path_of("deep/x.txt")));
  EXPECT_FALSE(same_name(scratch.path_of("link/../x.txt"), scratch.path_of("x.txt")));
}

TEST(FileNamesTest, ADescriptorsNamesAreOneFileAndAnExistingFileGoesByItsIdentity) {
  testing::scoped_temp_directory scratch;
  std::string file = scratch.write("a.txt", "a");
  std::filesystem::create_hard_link(file, scratch.path_of("b.txt"));
  EXPECT_TRUE(one_file(file, scratch.path_of("b.txt")));
  EXPECT_FALSE(one_file(file, scratch.path_of("c.txt")));
  EXPECT_TRUE(one_file("-", "/dev/stdout"));
}
#endif

TEST(NameSpellingTest, AbsoluteNamesTakeTheWorkingFolderAndTheirDotSteps) {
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
  EXPECT_FALSE(same_name_spelling("out\\all.c", "out/all.c"));
#endif
}

}  // namespace
}  // namespace splyx::platform
