#include "driver/run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/test_support.h"

namespace splyx {
namespace {

using testing::contents_of;

// Whole runs in one process: each starts afresh, whatever the one before it left behind.
TEST(RunTest, RunsInOneProcessDoNotShareState) {
  testing::scoped_temp_directory scratch;
  const auto& directory = scratch.path();
  auto input = (directory / "a.txt").string();
  std::ofstream(input, std::ios::binary) << "alpha\n";
  auto output = (directory / "out.txt").string();
  auto redirection = ">" + output;
  // The output file is written in the platform's text mode.
  std::string line = platform::text_mode_ends_lines_with_crlf ? "alpha\r\n" : "alpha\n";

  std::vector<std::string_view> failing = {input, "missing-input.txt", redirection};
  EXPECT_EQ(run(failing), 1);
  EXPECT_EQ(contents_of(output), line);

  std::vector<std::string_view> working = {input, input, redirection};
  EXPECT_EQ(run(working), 0);
  EXPECT_EQ(contents_of(output), line + line);
}

// The definitions of --define, the record behind --depfile and the include directories
// belong to one run.
TEST(RunTest, OptionsOfOneRunDoNotReachTheNext) {
  testing::scoped_temp_directory scratch;
  const auto& directory = scratch.path();
  // Relative names, so that the dependency file holds no name that make needs escaped.
  auto working_directory = std::filesystem::current_path();
  std::filesystem::current_path(directory);
  std::ofstream("first.txt", std::ios::binary) << "%include included.txt%";
  std::ofstream("included.txt", std::ios::binary) << "%M,A%";
  std::ofstream("second.txt", std::ios::binary) << "%M,A%";
  std::string line_end = platform::text_mode_ends_lines_with_crlf ? "\r\n" : "\n";

  std::vector<std::string_view> defining = {"--define", "A=defined", "first.txt",
                                            ">out.txt", "--depfile", "out.d"};
  EXPECT_EQ(run(defining), 0);
  EXPECT_EQ(contents_of("out.txt"), "defined");
  EXPECT_EQ(contents_of("out.d"), "out.txt: first.txt \\" + line_end + "  included.txt" + line_end +
                                      "included.txt:" + line_end);

  std::vector<std::string_view> plain = {"second.txt", ">out.txt", "--depfile", "out.d"};
  EXPECT_EQ(run(plain), 0);
  EXPECT_EQ(contents_of("out.txt"), "%M,A%");
  EXPECT_EQ(contents_of("out.d"), "out.txt: second.txt" + line_end);

  // The include directories of one run are not searched in the next.
  std::filesystem::create_directory("lib");
  std::ofstream("lib/found.txt", std::ios::binary) << "found";
  std::ofstream("searching.txt", std::ios::binary) << "%include found.txt%";
  std::vector<std::string_view> searching = {"--include-dir", "lib", "searching.txt", "--output",
                                             "out.txt"};
  EXPECT_EQ(run(searching), 0);
  EXPECT_EQ(contents_of("out.txt"), "found");
  std::vector<std::string_view> not_searching = {"searching.txt", "--output", "out.txt"};
  EXPECT_EQ(run(not_searching), 1);
  std::filesystem::current_path(working_directory);
}

}  // namespace
}  // namespace splyx
