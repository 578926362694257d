#include "inclusion/resolve.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace splyx {
namespace {

struct resolution_case {
  std::string_view parent;
  std::string_view argument;
  std::map<std::string, std::string> variables;
  std::string_view result;
};

// The variables of a case; HOME is the home directory, as the process's environment gives it.
resolution_environment environment_of(const std::map<std::string, std::string>& variables) {
  auto lookup = [variables](const std::string& name) -> std::optional<std::string> {
    auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
  return {[lookup] { return lookup("HOME"); }, lookup};
}

// The path that resolution gives for `c` on a system whose names are of `style`.
std::string resolution_of(const resolution_case& c, platform::path_style style) {
  resolution_environment environment = environment_of(c.variables);
  environment.names = style;
  return resolve_include(c.parent, c.argument, environment).path;
}

void expect_resolutions(std::initializer_list<resolution_case> cases,
                        platform::path_style style = platform::native_path_style) {
  for (const auto& c : cases) {
    EXPECT_EQ(resolution_of(c, style), c.result)
        << "parent " << c.parent << ", argument " << c.argument;
  }
}

TEST(ResolveIncludePathTest, BackslashNames) {
  expect_resolutions({
      {"docs\\ch1.txt", "intro.txt", {}, "docs\\intro.txt"},
      {"a\\b\\c.txt", "..\\x.txt", {}, "a\\x.txt"},
      // Climbing out of the only directory leaves nothing of it.
      {"docs\\ch1.txt", "..\\common\\hdr.txt", {}, "common\\hdr.txt"},
      // Once nothing is left the climbing stops and the remaining steps stay.
      {"a\\b\\c.txt", "..\\..\\..\\x", {}, "..\\x"},
      // The root has no parent: steps past it stay there, as the system's own names do.
      {"\\a\\b.txt", "..\\..\\x", {}, "\\x"},
      {"/a/b.txt", "../../../x", {}, "/x"},
      {"Z:\\a\\b\\deep.txt", "..\\..\\..\\..\\..\\..\\..\\..\\x.txt", {}, "Z:\\x.txt"},
      {"Z:\\deep.txt", "..\\x.txt", {}, "Z:\\x.txt"},
      // A drive with no separator after it is no root: its directory is the drive's own.
      {"Z:a\\b.txt", "..\\..\\x.txt", {}, "..\\x.txt"},
      {"ch1.txt", "..\\x", {}, "..\\x"},
      {"docs\\ch1.txt", "C:\\x.txt", {}, "C:\\x.txt"},
      {"docs\\ch1.txt", "C:x.txt", {}, "C:x.txt"},
      {"docs\\ch1.txt", "\\abs\\x$V.txt", {{"V", "lib"}}, "\\abs\\x$V.txt"},
      {"docs\\ch1.txt", "~\\notes.txt", {{"HOME", "H:\\me"}}, "H:\\me\\notes.txt"},
      {"docs\\ch1.txt", "~notes.txt", {}, "~notes.txt"},
      {"d\\f.txt", "$V\\y.txt", {{"V", "lib"}}, "d\\lib\\y.txt"},
      {"d\\f.txt", "x$V", {}, "d\\x$V"},
      {"d\\f.txt", "pre$ROOT\\inc.txt", {{"ROOT", "\\proj"}}, "\\proj\\inc.txt"},
      {"d\\f.txt", "'x.txt'", {}, "d\\'x.txt'"},
      {"docs\\ch1.txt", "", {}, "docs\\"},
      {"ch1.txt", "", {}, ""},
  });
}

TEST(ResolveIncludePathTest, SharesAndVerbatimVolumesAreRootsOnWindows) {
  expect_resolutions(
      {
          // As "type \\srv\share\d\..\..\x.txt" reads it: the share is the root.
          {"\\\\srv\\share\\d\\b.txt", "..\\..\\x.txt", {}, "\\\\srv\\share\\x.txt"},
          {"\\\\srv\\share\\d\\b.txt", "..\\..\\..\\..\\x.txt", {}, "\\\\srv\\share\\x.txt"},
          {"//srv/share/b.txt", "../x.txt", {}, "//srv/share/x.txt"},
          {"\\\\?\\Z:\\tmp\\d\\m.txt", "..\\..\\..\\..\\x.txt", {}, "\\\\?\\Z:\\x.txt"},
          {"\\\\?\\UNC\\srv\\share\\m.txt", "..\\..\\x.txt", {}, "\\\\?\\UNC\\srv\\share\\x.txt"},
          {"\\\\.\\C:\\d\\m.txt", "..\\..\\..\\x.txt", {}, "\\\\.\\x.txt"},
      },
      platform::path_style::windows);
  // On POSIX two separators are one, and a step climbs over what Windows calls a share.
  expect_resolutions({{"\\\\srv\\share\\d\\b.txt", "..\\..\\x.txt", {}, "\\\\srv\\x.txt"},
                      {"//srv/share/b.txt", "../x.txt", {}, "//srv/x.txt"}},
                     platform::path_style::posix);
}

TEST(ResolveIncludePathTest, NamesJoinedInTheVerbatimFormAreResolvedOnWindows) {
  const resolution_case cases[] = {
      {"\\\\?\\Z:\\d\\m1.txt", "sub/x.txt", {}, "\\\\?\\Z:\\d\\sub\\x.txt"},
      {"\\\\?\\Z:\\d\\m1.txt", ".\\sub\\..\\y.txt", {}, "\\\\?\\Z:\\d\\y.txt"},
      // The steps after the first component climb no further than the leading ones do.
      {"\\\\?\\Z:\\m1.txt", "a\\..\\..\\..\\y.txt", {}, "\\\\?\\Z:\\y.txt"},
      {"d\\f.txt", "$R/x/../y.txt", {{"R", "\\\\?\\Z:\\r"}}, "\\\\?\\Z:\\r\\y.txt"},
  };
  for (const resolution_case& c : cases) {
    expect_resolutions({c}, platform::path_style::windows);
    // POSIX reads the same names as they stand.
    EXPECT_NE(resolution_of(c, platform::path_style::posix), c.result) << c.argument;
  }
  // A name that begins with a separator is used as it stands, as written.
  expect_resolutions({{"d\\f.txt", "\\\\?\\Z:\\a/./b", {}, "\\\\?\\Z:\\a/./b"}},
                     platform::path_style::windows);
}

TEST(ResolveIncludePathTest, MoreStepsAndReferences) {
  expect_resolutions({
      // Only leading steps climb; a later one is part of the name.
      {"a\\b\\c.txt", "x\\..\\y", {}, "a\\b\\x\\..\\y"},
      {"a\\b\\c.txt", "..\\..\\x", {}, "x"},
      {"a\\b\\c.txt", "...\\x", {}, "a\\b\\...\\x"},
      // A "~" after the parent's directory would be; the home step wants it first.
      {"d\\f.txt", " ~\\x", {{"HOME", "\\h"}}, "d\\ ~\\x"},
      // Home and references together; the home's value is not scanned for "$".
      {"d\\f.txt", "~\\$V\\x", {{"HOME", "\\h$V"}, {"V", "lib"}}, "\\h$V\\lib\\x"},
      // Values are not expanded again.
      {"d\\f.txt", "$A\\$B\\x", {{"A", "$B"}, {"B", "b"}}, "d\\$B\\b\\x"},
      // A name runs to the next separator, "$" and all.
      {"d\\f.txt", "$A$B\\x", {{"A", "a"}, {"B", "b"}}, "d\\$A$B\\x"},
      {"d\\f.txt", "$A$B\\x", {{"A$B", "ab"}}, "d\\ab\\x"},
      {"d\\f.txt", "$\\x", {}, "d\\$\\x"},
      {"d\\f.txt", "x$", {}, "d\\x$"},
      {"d\\f.txt", "$E\\x", {{"E", ""}}, "d\\\\x"},
      // An absolute value discards the home directory too.
      {"d\\f.txt", "~\\$R\\x", {{"HOME", "\\h"}, {"R", "\\r"}}, "\\r\\x"},
      // A value that begins with a drive letter is a path of its own, as one that begins
      // with a separator is, also after text, the home directory or another value.
      {"docs\\ch1.txt", "$V\\u.txt", {{"V", "C:\\users\\me"}}, "C:\\users\\me\\u.txt"},
      {"d\\f.txt", "pre$R\\x", {{"R", "c:\\r"}}, "c:\\r\\x"},
      {"d\\f.txt", "~\\$R\\x", {{"HOME", "\\h"}, {"R", "D:r"}}, "D:r\\x"},
      {"d\\f.txt", "$A\\$R\\x", {{"A", "a"}, {"R", "Z:/r"}}, "Z:/r\\x"},
      // Only a letter makes a drive, in a value and in the argument alike.
      {"d\\f.txt", "$R\\x", {{"R", "1:r"}}, "d\\1:r\\x"},
      {"d\\f.txt", "1:r\\x", {}, "d\\1:r\\x"},
      {"d\\f.txt", "_:x", {}, "d\\_:x"},
      {"d\\f.txt", ":x", {}, "d\\:x"},
  });
}

TEST(ResolveIncludePathTest, BracedNamesEndAtTheBrace) {
  expect_resolutions({
      {"d\\f.txt", "part-${N}-x.txt", {{"N", "3"}}, "d\\part-3-x.txt"},
      {"d\\f.txt", "${A}${B}\\x", {{"A", "a"}, {"B", "b"}}, "d\\ab\\x"},
      {"d\\f.txt", "${A}\\${B}", {{"A", "a"}, {"B", "b"}}, "d\\a\\b"},
      // Unset, the reference is written out as it stands.
      {"d\\f.txt", "part-${N}-x.txt", {}, "d\\part-${N}-x.txt"},
      {"d\\f.txt", "${}x", {}, "d\\${}x"},
      // An absolute value discards what came before, as with $NAME.
      {"d\\f.txt", "pre${ROOT}/inc.txt", {{"ROOT", "/proj"}}, "/proj/inc.txt"},
      // A "}" past the next separator does not close the name: it is an ordinary $NAME.
      {"d\\f.txt", "${N\\x}", {{"{N", "v"}}, "d\\v\\x}"},
      {"d\\f.txt", "${N", {{"{N", "v"}}, "d\\v"},
  });
}

TEST(ResolveIncludePathTest, SlashIsASeparatorToo) {
  expect_resolutions({
      {"docs/ch1.txt", "intro.txt", {}, "docs/intro.txt"},
      {"a/b\\c.txt", "x.txt", {}, "a/b\\x.txt"},
      {"a\\b/c.txt", "../x.txt", {}, "a\\x.txt"},
      {"a/b/c.txt", "../..\\../x", {}, "../x"},
      {"/a/b.txt", "../../x", {}, "/x"},
      {"docs\\ch1.txt", "/abs/$V.txt", {{"V", "lib"}}, "/abs/$V.txt"},
      // The separator put in after the home is the one the argument used.
      {"docs/ch1.txt", "~/notes.txt", {{"HOME", "/home/me"}}, "/home/me/notes.txt"},
      {"docs/ch1.txt", "~\\notes.txt", {{"HOME", "/home/me"}}, "/home/me\\notes.txt"},
      {"d/f.txt", "$V/y.txt", {{"V", "lib"}}, "d/lib/y.txt"},
      {"d/f.txt", "$V\\y/z", {{"V", "lib"}}, "d/lib\\y/z"},
      {"d/f.txt", "pre$ROOT/inc.txt", {{"ROOT", "/proj"}}, "/proj/inc.txt"},
  });
}

TEST(ResolveIncludePathTest, WithoutAHomeTheTildeIsAName) {
  expect_resolutions({
      {"docs\\ch1.txt", "~\\notes.txt", {}, "~\\notes.txt"},
      {"docs/ch1.txt", "~/notes.txt", {}, "~/notes.txt"},
      {"d\\f.txt", "~\\$V", {{"V", "lib"}}, "~\\lib"},
  });
}

TEST(ResolveIncludePathTest, SaysWhetherThePathIsRelativeToTheIncluder) {
  struct relative_case {
    std::string_view argument;
    std::map<std::string, std::string> variables;
    bool relative;
  };
  const relative_case cases[] = {
      {"x.txt", {}, true},
      {"..\\..\\x.txt", {}, true},
      {"9:x.txt", {}, true},
      {"$U\\x.txt", {}, true},
      {"$V\\x.txt", {{"V", "lib"}}, true},
      // The expansion begins with a separator or a drive, but no value does.
      {"$E\\x.txt", {{"E", ""}}, true},
      {"${L}:x.txt", {{"L", "C"}}, true},
      {"\\x.txt", {}, false},
      {"/x.txt", {}, false},
      {"C:x.txt", {}, false},
      {"~\\x.txt", {{"HOME", "\\h"}}, false},
      {"~\\x.txt", {}, false},
      {"~x.txt", {}, false},
      {"pre$R\\x.txt", {{"R", "\\r"}}, false},
      {"$R\\$V\\x.txt", {{"R", "Q:r"}, {"V", "lib"}}, false},
  };
  for (const relative_case& c : cases) {
    SCOPED_TRACE(std::string(c.argument));
    EXPECT_EQ(
        resolve_include("d\\f.txt", c.argument, environment_of(c.variables)).relative_to_includer,
        c.relative);
    // Whether the includer's name has a directory does not change the answer.
    EXPECT_EQ(
        resolve_include("f.txt", c.argument, environment_of(c.variables)).relative_to_includer,
        c.relative);
  }
}

TEST(ResolveIncludePathTest, LongValuesAreNotCut) {
  std::string home(5000, 'h');
  std::string value(3000, 'v');
  std::string parent = std::string(600, 'p') + "\\f.txt";
  expect_resolutions({
      {"d\\f.txt", "~\\x", {{"HOME", home}}, home + "\\x"},
      {parent, "$V\\x", {{"V", value}}, std::string(600, 'p') + "\\" + value + "\\x"},
  });
}

TEST(ResolveIncludePathTest, LooksUpOnlyWhatTheArgumentNames) {
  std::vector<std::string> asked;
  int home_asked = 0;
  resolution_environment environment{[&] {
                                       ++home_asked;
                                       return std::optional<std::string>("\\h");
                                     },
                                     [&](const std::string& name) {
                                       asked.push_back(name);
                                       return std::optional<std::string>();
                                     }};
  EXPECT_EQ(resolve_include("d\\f.txt", "a~\\b$X\\c$Y", environment).path, "d\\a~\\b$X\\c$Y");
  EXPECT_EQ(asked, (std::vector<std::string>{"X", "Y"}));
  EXPECT_EQ(home_asked, 0);
}

}  // namespace
}  // namespace splyx
