// The output of a run, from its opening to the end of the run.
#pragma once

#include "driver/command_line.h"
#include "driver/destination.h"
#include "output/sink.h"

namespace splyx {

/// The destination of a run's output_stream: standard output, or the file that a
/// redirection names, written as its kind asks (see destination).
class output_file {
 public:
  /// The destination of `sink`, which must outlive it.
  explicit output_file(output_sink& sink) : sink_(sink) {}

  /// Opens the file that `redirection` names ("-" for standard output) as the destination
  /// of the sink, written as `mode` says (its `append` is the redirection's). Raises
  /// run_failure when it cannot be opened. With `check_only`, nothing is opened and the sink
  /// drops what it takes, but an input that is the file the name stands for is still refused.
  void open(const output_redirection& redirection, line_ends ends, writing_mode mode);
  /// Whether the inputs must be compared with the output before anything is written: it
  /// reaches an existing file at once.
  bool writes_existing_file_at_once() const { return file_.writes_existing_file_at_once(); }
  /// Ends a successful run: closes the sink and finishes the destination. Raises
  /// run_failure when either fails.
  void finish();
  /// Ends a failed run: closes the sink, then finishes the destination as after a success,
  /// or leaves it as it was before the run with `keep_as_it_was` (an input was the output)
  /// or when a write into it failed (see failed_run_leaves). Returns the messages of what
  /// failed in doing so, or nothing.
  std::string finish_failed(bool keep_as_it_was);

 private:
  output_sink& sink_;
  destination file_;
};

}  // namespace splyx
