#include "driver/help_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

namespace splyx {
namespace {

// --help goes to terminals of 80 columns: a wider line wraps there. Counted in bytes, which
// is as many columns as the text, all ASCII, takes.
TEST(HelpTextTest, EveryLineFitsEightyColumns) {
  constexpr std::size_t columns = 80;
  std::string_view rest = options_help;
  ASSERT_TRUE(rest.ends_with('\n'));
  int number = 0;
  while (!rest.empty()) {
    std::string_view line = rest.substr(0, rest.find('\n'));
    rest.remove_prefix(line.size() + 1);
    ++number;
    EXPECT_LE(line.size(), columns) << "line " << number << ": " << line;
    // A tab or a byte beyond ASCII would take another number of columns than of bytes.
    EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char c) { return c >= ' ' && c <= '~'; }))
        << "line " << number << " holds more than printable ASCII: " << line;
  }
  EXPECT_GT(number, 1);
}

}  // namespace
}  // namespace splyx
