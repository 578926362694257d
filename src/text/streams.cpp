/*
 * Holds the output and the current input that the whole program shares, and switches the input to
 * a named file or standard input. Both routes go through make_current, which throws if the file is
 * also the output, so the output must be in place before an input is opened.
 */
#include <string>

#include "text/input_file.h"
#include "text/run_failure.h"

namespace splyx {

output_sink output_stream;
input_stream current_input;
bool strip_byte_order_marks = false;

namespace {

void make_current(platform::file opened, std::string_view path, bool reopenable) {
  // Checked before the move, so a refusal leaves the previous input current.
  refuse_if_output(opened, path);
  current_input.file = std::move(opened);
  current_input.reopenable = reopenable;
}

}  // namespace

void refuse_output_as_input(std::string_view path) {
  throw run_failure("splyx: " + std::string(path) + ": input file is output file\n",
                    run_failure::cause::input_is_output)
      .in_input();
}

void refuse_if_output(const platform::file& opened, std::string_view path) {
  // Reading the output file while writing it would feed the output back into itself.
  if (output_stream.identity() && opened.identity() == output_stream.identity()) {
    refuse_output_as_input(path);
  }
}

bool open_current_input(std::string_view path, input_origin origin) {
  std::string opened_name;
  auto opened = platform::file::open_for_reading(
      std::string(path), opened_inputs.recording() ? &opened_name : nullptr);
  if (!opened) return false;
  make_current(std::move(*opened), path, true);
  // Noted only once the file is accepted; opened_name stays empty when nothing is recording.
  opened_inputs.note(opened_name, origin);
  return true;
}

void use_standard_input() {
  make_current(platform::file::standard_input(), "-", false);
}

}  // namespace splyx
