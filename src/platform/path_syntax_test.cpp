#include "platform/path_syntax.h"

#include <gtest/gtest.h>

#include <string>

namespace splyx::platform {
namespace {

TEST(PathSyntaxTest, TheLastComponentFollowsTheLastSeparator) {
  struct component_case {
    std::string_view name;
    std::size_t on_posix;
    std::size_t on_windows;
  };
  const component_case cases[] = {
      {"", 0, 0},
      {"out.txt", 0, 0},
      {"/out.txt", 1, 1},
      {"a/b/out.txt", 4, 4},
      {"dir/", 4, 4},
      // A backslash is an ordinary character in a POSIX name.
      {"a\\out.txt", 0, 2},
      {"a\\b/c\\out.txt", 4, 6},
      // So is ":", which on Windows ends a drive or comes before a stream's name.
      {"C:out.txt", 0, 2},
      {"C:\\dir\\out.txt", 0, 7},
      {"out.txt:stream", 0, 8},
  };
  for (const component_case& test : cases) {
#ifdef _WIN32
    std::size_t expected = test.on_windows;
#else
    std::size_t expected = test.on_posix;
#endif
    EXPECT_EQ(last_component_start(test.name), expected) << std::string(test.name);
  }
}

TEST(PathSyntaxTest, IncludeNamesOfTheirOwnBeginWithASeparatorOrADrive) {
  struct name_case {
    std::string_view name;
    bool drive;
    bool absolute;
  };
  // The same on every system: include names are read alike everywhere.
  const name_case cases[] = {
      {"", false, false},
      {"x.txt", false, false},
      {"\\x.txt", false, true},
      {"/x.txt", false, true},
      {"C:", true, true},
      {"c:\\x.txt", true, true},
      {"Z:x.txt", true, true},
      {"a:", true, true},
      // Only an ASCII letter makes a drive; the characters on either side of the two ranges
      // do not, nor does a letter outside ASCII, nor a letter alone.
      {"9:lib", false, false},
      {"@:x", false, false},
      {"[:x", false, false},
      {"`:x", false, false},
      {"{:x", false, false},
      {"\xC3\x84:x", false, false},
      {"C", false, false},
      {":x", false, false},
      {"CD:x", false, false},
      // A home directory is resolution's business, not a path of its own.
      {"~/x.txt", false, false},
  };
  for (const name_case& test : cases) {
    SCOPED_TRACE(std::string(test.name));
    EXPECT_EQ(starts_with_drive(test.name), test.drive);
    EXPECT_EQ(is_absolute_include_name(test.name), test.absolute);
  }
  EXPECT_TRUE(is_include_separator('/'));
  EXPECT_TRUE(is_include_separator('\\'));
  EXPECT_FALSE(is_include_separator(':'));
  EXPECT_FALSE(is_include_separator('\0'));
}

TEST(PathSyntaxTest, SharesVolumesAndDevicesAreRootsOfTheirOwnOnWindows) {
  struct root_case {
    std::string_view name;
    std::size_t length;
  };
  const root_case cases[] = {
      {"\\\\srv\\share\\d\\b.txt", 12},
      {"//srv/share/d/b.txt", 12},
      {"\\\\srv\\share", 11},
      // A server named without a share is all root.
      {"\\\\srv\\", 6},
      {"\\\\?\\Z:\\tmp\\m1.txt", 7},
      {"\\\\?\\Volume{1}\\x", 14},
      {"\\\\?\\UNC\\srv\\share\\d\\x", 18},
      {"\\\\?\\unc\\srv\\share", 17},
      // A volume whose name begins with the letters of UNC is a volume.
      {"\\\\?\\UNCLE\\x", 10},
      // As GetFullPathNameW climbs a device name: to the "\\.\" alone.
      {"\\\\.\\C:\\a\\x", 4},
      {"//./pipe/x", 4},
      // The other names' roots are drives and separators.
      {"C:\\x", 0},
      {"\\x", 0},
      {"x\\\\y", 0},
      {"", 0},
  };
  for (const root_case& test : cases) {
    SCOPED_TRACE(std::string(test.name));
    EXPECT_EQ(named_root_length(test.name, path_style::windows), test.length);
    EXPECT_EQ(named_root_length(test.name, path_style::posix), 0u);
  }
}

TEST(PathSyntaxTest, AVerbatimNameIsGivenWithItsStepsResolved) {
  struct verbatim_case {
    std::string_view name;
    std::string_view on_windows;
  };
  const verbatim_case cases[] = {
      {"\\\\?\\Z:\\a\\sub/x.txt", "\\\\?\\Z:\\a\\sub\\x.txt"},
      {"\\\\?\\Z:\\a\\.\\sub\\..\\y.txt", "\\\\?\\Z:\\a\\y.txt"},
      {"\\\\?\\Z:\\a\\\\b\\", "\\\\?\\Z:\\a\\b\\"},
      // Never above the root, however many steps climb.
      {"\\\\?\\Z:\\a\\..\\..\\..\\x.txt", "\\\\?\\Z:\\x.txt"},
      {"\\\\?\\UNC\\srv\\share\\d\\..\\..\\x.txt", "\\\\?\\UNC\\srv\\share\\x.txt"},
      {"\\\\?\\Z:", "\\\\?\\Z:"},
      // Names in any other form are the system's to resolve.
      {"Z:\\a\\..\\b/x.txt", "Z:\\a\\..\\b/x.txt"},
      {"\\\\srv\\share\\..\\x", "\\\\srv\\share\\..\\x"},
      {"//?/Z:/a/../x", "//?/Z:/a/../x"},
  };
  for (const verbatim_case& test : cases) {
    SCOPED_TRACE(std::string(test.name));
    EXPECT_EQ(verbatim_name(test.name, path_style::windows), test.on_windows);
    EXPECT_EQ(verbatim_name(test.name, path_style::posix), test.name);
  }
}

}  // namespace
}  // namespace splyx::platform
