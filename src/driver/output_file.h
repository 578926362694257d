// The file a redirection names, from its opening to the end of the run.
#pragma once

#include <string>

#include "driver/command_line.h"
#include "text/output.h"

namespace splyx {

/// The output file of a run. ">NAME" onto an existing regular file writes a temporary file
/// beside it, which takes its place when the run ends, so that the old file stays whole
/// until then; a new file, another kind of file (a device, a pipe) and ">>NAME" are written
/// directly.
class output_file {
 public:
  /// Opens the file that `redirection` names as the destination of output_stream. Raises
  /// run_failure when it cannot be opened.
  void open(const output_redirection& redirection, line_ends ends);
  /// Ends a successful run: closes output_stream and puts a temporary file in place of the
  /// output file. Raises run_failure when either fails.
  void finish();
  /// Ends a failed run: closes output_stream, then puts a temporary file in place, as after
  /// a success, or, with `keep_old_file`, removes it and leaves the output file as it was.
  /// Returns the messages of what failed in doing so, or nothing.
  std::string finish_failed(bool keep_old_file);

 private:
  // The name as the redirection gives it, for messages.
  std::string name_;
  // The file to replace (symbolic links resolved), and the temporary file that replaces it;
  // both empty when the output is written directly.
  std::string target_;
  std::string temporary_;
};

}  // namespace splyx
