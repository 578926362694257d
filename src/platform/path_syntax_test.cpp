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

}  // namespace
}  // namespace splyx::platform
