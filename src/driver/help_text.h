// What --help prints after the usage text.
#pragma once

#include <string_view>

namespace splyx {

/// The options, the environment variables and the exit status, as --help lists them.
extern const std::string_view options_help;

}  // namespace splyx
