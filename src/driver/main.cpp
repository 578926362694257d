#include <string>
#include <string_view>
#include <vector>

#include "driver/run.h"
#include "platform/arguments.h"

int main(int argc, char** argv) {
  std::vector<std::string> words = splyx::platform::program_arguments(argc, argv);
  std::vector<std::string_view> arguments(words.begin(), words.end());
  return splyx::run(arguments);
}
