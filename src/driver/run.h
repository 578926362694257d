// One run of the program: the command line, the choice of the output, the input pass.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "inclusion/include.h"
#include "substitution/macros.h"
#include "text/run_state.h"

namespace splyx {

/// Carries out one run with the command-line `arguments` (the program's own name left out)
/// and returns the exit status: 0 when every input was written out, 1 otherwise. Each run
/// has a state of its own, so that one process can make many runs.
int run(std::span<const std::string_view> arguments);

/// The sizes and bounds of a run that tests and fuzzers make smaller, so that short texts
/// cross the ends of blocks and reach the nesting bounds.
struct run_limits {
  std::size_t block_size = default_block_size;
  std::size_t deepest_inclusion = splyx::deepest_inclusion;
  std::size_t deepest_invocation = max_active_invocations;
};

/// The same, within `limits`.
int run(std::span<const std::string_view> arguments, const run_limits& limits);

}  // namespace splyx
