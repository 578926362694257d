// The one way a run ends early.
#pragma once

#include <string>
#include <utility>

#include "platform/files.h"
#include "text/failure_trace.h"

namespace splyx {

/// A failure that ends the run with status 1. It is raised where the failure happens, with
/// the first line of the message for standard error, and unwinds to the driver, which reports
/// it with the detail lines of its trace.
struct run_failure {
  /// Why the run ends, where the driver must tell: most failures keep what was written.
  enum class cause {
    other,
    /// An input is the output file: the file must stay as it was before the run.
    input_is_output,
  };
  explicit run_failure(std::string text, cause why = cause::other)
      : message(std::move(text)), reason(why) {}

  /// Makes this a failure of the input: the readers and macro scans that it unwinds through
  /// note where it happened.
  run_failure&& in_input() && {
    trace.in_input = true;
    return std::move(*this);
  }
  /// Gives the system's words for `error`, why a file could not be opened.
  run_failure&& because(int error) && {
    trace.reason = platform::error_text(error);
    return std::move(*this);
  }

  std::string message;
  cause reason;
  failure_trace trace;
};

/// The whole text for standard error: the message and the detail lines of its trace.
inline std::string report_of(const run_failure& failure) {
  return failure.message + detail_lines(failure.trace);
}

}  // namespace splyx
