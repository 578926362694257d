// The input file reader: reads a file in large blocks and hands its lines to the scanner.
#pragma once

#include <cstdint>

#include "text/input_file.h"

namespace splyx {

/// Reads the file open as current_input, from where it stands to its end, and scans its
/// lines. When an inclusion replaces current_input with a reopened stream of the same file,
/// the scan finishes the line it is in and reading goes on from the new stream.
/// Raises run_failure on a read error.
void process_file(input_file& file);

/// The offset in `file` just after the line in which its scan stands: where reading resumes
/// after an inclusion.
std::int64_t current_line_end(const input_file& file);

}  // namespace splyx
