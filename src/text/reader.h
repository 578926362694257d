// The input file reader: reads a file in blocks and hands them to the scanner.
#pragma once

#include "text/directive_handler.h"
#include "text/input_file.h"
#include "text/run_state.h"
#include "text/scan_context.h"

namespace splyx {

/// Reads `file`, the top of the run's current_input, from where it stands to its end, and
/// scans it with `handlers`. Memory stays one block of the run's block size whatever the
/// length of a line; only a directive cut off by the end of a block is held over, and only
/// a definition still open can make the block grow. Raises run_failure on a read error.
/// `includer` is the scan whose directive included the file, for the messages that name a
/// place; null for an input of the command line.
void process_file(run_state& run, input_file& file, const handler_table& handlers,
                  const scan_context* includer = nullptr);

}  // namespace splyx
