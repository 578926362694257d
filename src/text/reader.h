// The input file reader: reads a file in blocks and hands them to the scanner.
#pragma once

#include "text/input_file.h"

namespace splyx {

/// Reads the file open as current_input, from where it stands to its end, and scans it with
/// `handlers`. Memory stays one block whatever the length of a line; only a directive cut
/// off by the end of a block is held over, and only a definition still open can make the
/// block grow. Raises run_failure on a read error.
void process_file(input_file& file, const handler_table& handlers);

}  // namespace splyx
