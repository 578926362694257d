#include "driver/run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"

namespace splyx {
namespace {

std::string contents_of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Whole runs in one process: each starts afresh, whatever the one before it left behind.
TEST(RunTest, RunsInOneProcessDoNotShareState) {
  auto directory = std::filesystem::temp_directory_path() / "splyx_run_test";
  std::filesystem::create_directories(directory);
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
  std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace splyx
