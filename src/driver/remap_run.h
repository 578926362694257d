// The remap request of the command line: a tool's messages rewritten by a source map.
#pragma once

#include "driver/command_line.h"

namespace splyx {

/// Carries out `line`, a remap request, and returns its status: 0 when every input was
/// rewritten, 1 after a message on standard error (none when the reader of standard output
/// went away).
int run_remap(const command_line& line);

}  // namespace splyx
