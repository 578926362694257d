#include "inclusion/search_path.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/named_output.h"

namespace splyx {
namespace {

resolution_environment environment_of(std::map<std::string, std::string> variables) {
  auto lookup = [variables](const std::string& name) -> std::optional<std::string> {
    auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
  return {[lookup] { return lookup("HOME"); }, lookup};
}

struct candidates_case {
  std::string_view parent;
  std::string_view argument;
  std::vector<std::string> expected;
};

TEST(SearchPathTest, TriesTheIncludersDirectoryThenEachSearchDirectory) {
  const std::vector<std::string> directories = {"inc", "/usr/share/parts/", "lib\\"};
  auto environment = environment_of({{"HOME", "/home/me"},
                                     {"V", "sub"},
                                     {"ROOT", "/r"},
                                     {"DIGIT", "9:lib"},
                                     {"C", "C:/c"},
                                     {"EMPTY", ""},
                                     {"Q", "Q"}});
  const candidates_case cases[] = {
      {"docs/ch1.txt",
       "x.txt",
       {"docs/x.txt", "inc/x.txt", "/usr/share/parts/x.txt", "lib\\x.txt"}},
      // Parent steps stay in the name joined to a search directory.
      {"a/b/c.txt",
       "../x.txt",
       {"a/x.txt", "inc/../x.txt", "/usr/share/parts/../x.txt", "lib\\../x.txt"}},
      // An includer with no directory: the working directory first.
      {"main.txt",
       "p\\q.txt",
       {"p\\q.txt", "inc/p\\q.txt", "/usr/share/parts/p\\q.txt", "lib\\p\\q.txt"}},
      // Variables are expanded in every candidate.
      {"d/f.txt",
       "$V/y.txt",
       {"d/sub/y.txt", "inc/sub/y.txt", "/usr/share/parts/sub/y.txt", "lib\\sub/y.txt"}},
      // Only a letter makes a drive: a digit and ":" begin a relative name, written or
      // from a variable, as resolution takes it.
      {"d/f.txt",
       "9:x.txt",
       {"d/9:x.txt", "inc/9:x.txt", "/usr/share/parts/9:x.txt", "lib\\9:x.txt"}},
      {"d/f.txt",
       "$DIGIT/x.txt",
       {"d/9:lib/x.txt", "inc/9:lib/x.txt", "/usr/share/parts/9:lib/x.txt", "lib\\9:lib/x.txt"}},
      // Resolution takes these relative to the includer, though their expansions begin with
      // a separator or a drive: no value does.
      {"d/f.txt",
       "$EMPTY/x.txt",
       {"d//x.txt", "inc//x.txt", "/usr/share/parts//x.txt", "lib\\/x.txt"}},
      {"d/f.txt",
       "${Q}:x.txt",
       {"d/Q:x.txt", "inc/Q:x.txt", "/usr/share/parts/Q:x.txt", "lib\\Q:x.txt"}},
      // Names not taken relative to the includer are never searched for.
      {"d/f.txt", "/abs/x.txt", {"/abs/x.txt"}},
      {"d/f.txt", "\\abs\\x.txt", {"\\abs\\x.txt"}},
      {"d/f.txt", "C:x.txt", {"C:x.txt"}},
      {"d/f.txt", "~/x.txt", {"/home/me/x.txt"}},
      {"d/f.txt", "~x.txt", {"~x.txt"}},
      {"d/f.txt", "pre$ROOT/x.txt", {"/r/x.txt"}},
      {"d/f.txt", "$C/x.txt", {"C:/c/x.txt"}},
  };
  for (const candidates_case& test : cases) {
    SCOPED_TRACE(std::string(test.parent) + " includes " + std::string(test.argument));
    include_candidates found =
        candidates_for(test.parent, test.argument, environment, directories, '/');
    EXPECT_EQ(found.paths, test.expected);
    // Only a name taken beside the includer is searched for.
    EXPECT_EQ(found.beside_includer, test.expected.size() > 1);
  }
}

// A process substitution's "/dev/fd/63", like standard input, is in no folder of files: its
// includes are taken from the working folder, where the platform names descriptors so.
TEST(SearchPathTest, AnIncluderNamedByADescriptorIncludesFromTheWorkingFolder) {
  const std::vector<std::string> directories = {"inc"};
  std::vector<std::string_view> parents = {"-"};
  // Windows has no such names; there they are files' names like any other.
  if (platform::descriptor_named("/dev/fd/63")) {
    parents.insert(parents.end(), {"/dev/fd/63", "/proc/self/fd/5", "/dev/stdin"});
  }
  for (std::string_view parent : parents) {
    SCOPED_TRACE(parent);
    include_candidates found =
        candidates_for(parent, "x.txt", environment_of({}), directories, '/');
    EXPECT_EQ(found.paths, (std::vector<std::string>{"x.txt", "inc/x.txt"}));
    EXPECT_TRUE(found.beside_includer);
  }
  // A file in a folder of that name that is no descriptor's keeps its folder.
  EXPECT_EQ(candidates_for("/dev/fd/notes.txt", "x.txt", environment_of({}), {}, '/').paths,
            (std::vector<std::string>{"/dev/fd/x.txt"}));
}

TEST(SearchPathTest, TheSeparatorJoinsDirectoryAndName) {
  EXPECT_EQ(candidates_for("d\\f.txt", "x.txt", environment_of({}), {"C:\\inc"}, '\\').paths,
            (std::vector<std::string>{"d\\x.txt", "C:\\inc\\x.txt"}));
}

TEST(SearchPathTest, ANameJoinedToAVerbatimDirectoryIsResolvedOnWindows) {
  resolution_environment environment = environment_of({});
  environment.names = platform::path_style::windows;
  EXPECT_EQ(candidates_for("d\\f.txt", "sub/./x.txt", environment, {"\\\\?\\Z:\\inc"}, '\\').paths,
            (std::vector<std::string>{"d\\sub/./x.txt", "\\\\?\\Z:\\inc\\sub\\x.txt"}));
}

TEST(SearchPathTest, WithoutDirectoriesOnlyTheResolvedPath) {
  include_candidates relative = candidates_for("d/f.txt", "x.txt", environment_of({}), {}, '/');
  EXPECT_EQ(relative.paths, (std::vector<std::string>{"d/x.txt"}));
  EXPECT_TRUE(relative.beside_includer);
  // Whether the name stands as written does not depend on there being directories to search.
  auto environment = environment_of({{"HOME", "/home/me"}, {"ROOT", "/r"}});
  for (std::string_view argument : {"/abs/x.txt", "~/x.txt", "$ROOT/x.txt"}) {
    SCOPED_TRACE(argument);
    include_candidates written = candidates_for("d/f.txt", argument, environment, {}, '/');
    EXPECT_EQ(written.paths.size(), 1u);
    EXPECT_FALSE(written.beside_includer);
  }
}

TEST(SearchPathTest, DirectoriesComeFromTheOptionsThenTheVariable) {
  constexpr platform::path_list_syntax posix{':', false};
  constexpr platform::path_list_syntax windows{';', true};
  EXPECT_EQ(search_directories({"a", "b"}, "c::d:", posix),
            (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(search_directories({}, "C:\\x;;D:\\y", windows),
            (std::vector<std::string>{"C:\\x", "D:\\y"}));
  EXPECT_EQ(search_directories({"a"}, "", posix), (std::vector<std::string>{"a"}));
  EXPECT_EQ(search_directories({}, ":", posix), (std::vector<std::string>{}));
}

TEST(SearchPathTest, QuotesInAWindowsListAreNotPartOfTheDirectory) {
  struct list_case {
    std::string_view value;
    std::vector<std::string> windows;  // as PATH is read on Windows
    std::vector<std::string> posix;    // with ";" for ":", quotes kept
  };
  const list_case cases[] = {
      {"\"Z:\\my lib\";D:\\x", {"Z:\\my lib", "D:\\x"}, {"\"Z:\\my lib\"", "D:\\x"}},
      // A separator in quotes belongs to the directory.
      {"\"a;b\";c", {"a;b", "c"}, {"\"a", "b\"", "c"}},
      // Quotes around a part only, and an empty pair.
      {"C:\\\"Program Files\"\\x;\"\"",
       {"C:\\Program Files\\x"},
       {"C:\\\"Program Files\"\\x", "\"\""}},
  };
  for (const list_case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(search_directories({}, c.value, {';', true}), c.windows);
    EXPECT_EQ(search_directories({}, c.value, {';', false}), c.posix);
  }
}

}  // namespace
}  // namespace splyx
