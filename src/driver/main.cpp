/*
 * Passes the program's arguments to the run as views into `words`, which owns their text until the
 * status is returned.
 */
#include <string>
#include <string_view>
#include <vector>

#include "driver/run.h"
#include "platform/arguments.h"
#include "platform/named_output.h"

int main(int argc, char** argv) {
  splyx::platform::report_file_size_limit();
  std::vector<std::string> words = splyx::platform::program_arguments(argc, argv);
  std::vector<std::string_view> arguments(words.begin(), words.end());
  return splyx::run(arguments);
}
