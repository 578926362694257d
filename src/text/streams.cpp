#include <string>

#include "text/input_file.h"
#include "text/run_failure.h"

namespace splyx {

output_sink output_stream;
input_stream current_input;

bool open_current_input(std::string_view path) {
  auto opened = platform::file::open_for_reading(std::string(path));
  if (!opened) return false;
  // Reading the output file while writing it would feed the output back into itself.
  if (output_stream.identity() && opened->identity() == output_stream.identity()) {
    throw run_failure("splyx: " + std::string(path) + ": input file is output file\n");
  }
  // Counted over the whole process, so that no two opened streams share a generation.
  static std::uint64_t files_opened = 0;
  current_input.file = std::move(*opened);
  current_input.generation = ++files_opened;
  return true;
}

}  // namespace splyx
