// The one way a run ends early.
#pragma once

#include <string>
#include <utility>

namespace splyx {

/// A failure that ends the run with status 1. It is raised where the failure happens, with
/// the complete message for standard error, and unwinds to the driver, which reports it.
struct run_failure {
  /// Why the run ends, where the driver must tell: most failures keep what was written.
  enum class cause {
    other,
    /// An input is the output file: the file must stay as it was before the run.
    input_is_output,
  };
  explicit run_failure(std::string text, cause why = cause::other)
      : message(std::move(text)), reason(why) {}
  std::string message;
  cause reason;
};

}  // namespace splyx
