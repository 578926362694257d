// What --help prints after the usage text.
#pragma once

#include <string_view>

namespace splyx {

/// The options, the environment variables and the exit status, as --help lists them.
extern const std::string_view options_help;

/// What --version prints after its first line, "splyx VERSION": the copyright and the
/// licence, as LICENSE gives them.
extern const std::string_view version_notice;

}  // namespace splyx
