// The one way a run ends early.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "base/failure_trace.h"
#include "base/shown_text.h"
#include "platform/files.h"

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
  /// `first_line` is one line, ending with its line feed (or nothing, for a failure that is
  /// not told). The names in it come from files and the command line, so every byte but
  /// that last line feed is shown as shown_text shows it: a line feed within it is a name's.
  explicit run_failure(std::string_view first_line, cause why = cause::other)
      : message(shown_line(first_line)), reason(why) {}

  /// Adds a line of the program's own words below the first, as it stands: never a name.
  run_failure&& followed_by(std::string_view own_line) && {
    message += own_line;
    return std::move(*this);
  }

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

  /// Gives the program's own `words` as why a file could not be opened.
  run_failure&& because(std::string_view words) && {
    trace.reason = words;
    return std::move(*this);
  }

  std::string message;
  cause reason;
  failure_trace trace;

 private:
  static std::string shown_line(std::string_view line) {
    bool ends = line.ends_with('\n');
    std::string shown = shown_text(ends ? line.substr(0, line.size() - 1) : line);
    if (ends) shown += '\n';
    return shown;
  }
};

/// The whole text for standard error: the message and the detail lines of its trace.
inline std::string report_of(const run_failure& failure) {
  return failure.message + detail_lines(failure.trace);
}

}  // namespace splyx
