#include "text/input_source.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace splyx {
namespace {

constexpr std::size_t alignment = platform::view_alignment;
constexpr std::size_t smallest = 32 * 1024;

class InputSourceTest : public ::testing::Test {
 protected:
  void TearDown() override { current_input = input_stream(); }

  testing::scoped_temp_directory directory_;
};

TEST_F(InputSourceTest, ViewsEndOnTheAlignmentWhereTheFileGoesOn) {
  const std::size_t file_size = 3 * alignment + alignment / 2 + 123;
  std::string path = directory_.write("in.txt", std::string(file_size, 'p'));
  ASSERT_TRUE(open_current_input(path));
  if (!platform::mapped_view::map(current_input.file, 0, 1))
    GTEST_SKIP() << "no mapped views on this platform";
  input_source source(path);
  // Each step passes over part of the last view, as the reader does before a keyword, and
  // names where the next view must end.
  struct step {
    std::size_t passed;
    std::size_t end;
  };
  const step steps[] = {
      // A view from an aligned place: the whole size asked for.
      {0, alignment},
      // From a place off the alignment: up to the next multiple only.
      {100000, alignment},
      // Too little before the next multiple: on to the one after it.
      {alignment - 100000 - smallest / 2, 2 * alignment},
      // Just enough before it.
      {alignment - smallest / 2, 2 * alignment},
      {smallest, 3 * alignment},
      // The end of the file, which is not aligned, ends the last view.
      {alignment, file_size},
  };
  std::size_t offset = 0;
  for (const step& s : steps) {
    source.pass_over(s.passed);
    offset += s.passed;
    SCOPED_TRACE(offset);
    // Every step is given a view: one refused at an offset off the alignment would leave
    // the reader to read the rest of the file in blocks.
    auto view = source.map_ahead(alignment, smallest);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->bytes().size(), s.end - offset);
  }
}

}  // namespace
}  // namespace splyx
