// The one way a remap ends early: a map that cannot be read or used, or an input that cannot
// be opened.
#pragma once

#include <string>

namespace splyx::remap {

/// Raised where the problem is found; the driver reports it and ends with status 1.
struct remap_failure {
  /// One line without its line feed, naming the file.
  std::string message;
  /// The system's error number when a file could not be opened or read; 0 otherwise.
  int error = 0;
};

}  // namespace splyx::remap
