// The input file reader: reads a file in blocks and hands them to the scanner.
#pragma once

#include <cstddef>

#include "text/input_file.h"

namespace splyx {

/// The size of the reader's block: a file at least this long, and a stream of unknown length,
/// is read into a block this large, whose end may fall anywhere in a line or a directive.
/// Only a definition still open at its end makes it grow.
inline constexpr std::size_t reader_block_size = 128 * 1024;

/// Reads the file open as current_input, from where it stands to its end, and scans it with
/// `handlers`. Memory stays one block whatever the length of a line; only a directive cut
/// off by the end of a block is held over, and only a definition still open can make the
/// block grow. Raises run_failure on a read error.
void process_file(input_file& file, const handler_table& handlers);

}  // namespace splyx
