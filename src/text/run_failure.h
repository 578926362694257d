// The one way a run ends early.
#pragma once

#include <string>
#include <utility>

namespace splyx {

/// A failure that ends the run with status 1. It is raised where the failure happens, with
/// the complete message for standard error, and unwinds to the driver, which reports it.
struct run_failure {
  explicit run_failure(std::string text) : message(std::move(text)) {}
  std::string message;
};

}  // namespace splyx
