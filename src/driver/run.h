// One run of the program: the command line, the choice of the output, the input pass.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "text/run_state.h"

namespace splyx {

/// Carries out one run with the command-line `arguments` (the program's own name left out)
/// and returns the exit status: 0 when every input was written out, 1 otherwise. Each run
/// has a state of its own, so that one process can make many runs.
int run(std::span<const std::string_view> arguments);

/// The same, with the reader's blocks `block_size` bytes long: for tests and fuzzers, which
/// cross the ends of small blocks with short texts.
int run(std::span<const std::string_view> arguments, std::size_t block_size);

}  // namespace splyx
