/*
 * Gives tests scratch files and a way to read what a scan writes. The scan helpers build an input
 * file and a context around a run, scan the text while a capture holds the run's output, and
 * return the captured string. A capture must end before its run does, since its destructor
 * restores that run's output.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "text/input_file.h"
#include "text/scan_context.h"
#include "text/scanner.h"

namespace splyx::testing {

scoped_temp_directory::scoped_temp_directory() {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = "splyx_test";
  if (test != nullptr) name += std::string("_") + test->test_suite_name() + "_" + test->name();
  for (char& c : name) {
    // Parameterized tests have slashes in their names, which would otherwise make nested
    // directories.
    if (c == '/') c = '_';
  }
  // Two suites that run at once (two builds' tests) must not share a directory.
  name += "_" + std::to_string(std::random_device{}());
  path_ = std::filesystem::temp_directory_path() / name;
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

scoped_temp_directory::~scoped_temp_directory() {
  // With an error code the removal reports failure without throwing from the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string scoped_temp_directory::path_of(std::string_view name) const {
  return (path_ / name).string();
}

std::string scoped_temp_directory::write(std::string_view name, std::string_view content) const {
  std::string path = path_of(name);
  // The temporary stream closes at the end of this statement, so the content is written out before
  // the path is returned.
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

std::string contents_of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string numbered_text(std::size_t size) {
  std::string text;
  for (std::size_t at = 0; text.size() < size; ++at)
    text += std::to_string(at) + ' ';
  // Cuts the last number's overshoot: for size 5 the loop stops at "0 1 2 ", six bytes, leaving "0
  // 1 2".
  text.resize(size);
  return text;
}

// text_ is declared before previous_, so it is already constructed when capture_into receives it.
output_capture::output_capture(run_state& run, line_ends ends)
    : output_(run.output_stream), previous_(output_.capture_into(text_, ends)) {}

output_capture::~output_capture() {
  output_.restore(std::move(previous_));
}

const std::string& output_capture::text() {
  output_.flush();
  return text_;
}

void output_capture::clear() {
  // Flushing first keeps earlier output from reaching text_ after the clear.
  output_.flush();
  text_.clear();
}

std::string scan_output(run_state& run, const handler_table& handlers, std::string_view text,
                        std::size_t position) {
  output_capture output(run);
  input_file file;
  scan_context context{run, file, handlers};
  scan_text(context, text, position);
  // The string is copied into the result before the capture is destroyed.
  return output.text();
}

std::string scan_output(const handler_table& handlers, std::string_view text,
                        std::size_t position) {
  run_state run;
  return scan_output(run, handlers, text, position);
}

}  // namespace splyx::testing
