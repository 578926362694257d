#include "text/copy_plan.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/named_output.h"
#include "support/test_support.h"
#include "text/run_state.h"

namespace splyx {
namespace {

using plain_source = copy_plan::plain_source;

class CopyPlanTest : public ::testing::Test {
 protected:
  // The plan for the file `path` opened by name, or standard input, written to `output`.
  copy_plan plan_for(bool by_name) {
    if (by_name) {
      std::string path = directory_.write("in.txt", "text");
      EXPECT_EQ(run_.current_input.open(path), 0);
    } else {
      run_.current_input.open_standard_input();
    }
    return plan_copy(run_.current_input, run_.output_stream);
  }

  // Makes the output write to `name`, as the run opens it.
  void write_to(const std::string& name, line_ends ends) {
    auto opened = platform::open_destination(name, false);
    ASSERT_TRUE(opened);
    run_.output_stream.write_to(std::move(opened->opened), ends, name);
  }

  testing::scoped_temp_directory directory_;
  run_state run_;
};

TEST_F(CopyPlanTest, ViewsAreForAFileOpenedByNameWrittenByteForByte) {
  std::string out = directory_.path_of("out.txt");
  write_to(out, line_ends::as_is);
  if (!platform::has_mapped_views) {
    EXPECT_EQ(plan_for(true).plain, plain_source::blocks);
    return;
  }
  // Copied by the system from the input file into the output file.
  EXPECT_EQ(plan_for(true).plain, plain_source::views_copied_from_file);
  run_.current_input.clear();
  // Standard input cannot be viewed, whatever it is.
  EXPECT_EQ(plan_for(false).plain, plain_source::blocks);
  run_.current_input.clear();

  // Line ends changed on the way, and output kept in memory, take every byte through the
  // output's buffer.
  write_to(out, line_ends::crlf);
  EXPECT_EQ(plan_for(true).plain, plain_source::blocks);
  run_.current_input.clear();
  {
    testing::output_capture memory(run_);
    EXPECT_EQ(plan_for(true).plain, plain_source::blocks);
    run_.current_input.clear();
  }

  // A device, which the system copies no file into, is written from the views.
  write_to("/dev/null", line_ends::as_is);
  EXPECT_EQ(plan_for(true).plain, plain_source::views_written);
}

}  // namespace
}  // namespace splyx
