// One run of the program: the command line, the choice of the output, the input pass.
#pragma once

#include <span>
#include <string_view>

namespace splyx {

/// Carries out one run with the command-line `arguments` (the program's own name left out)
/// and returns the exit status: 0 when every input was written out, 1 otherwise. Sets the
/// program-wide state up afresh first, so that one process can make many runs.
int run(std::span<const std::string_view> arguments);

}  // namespace splyx
