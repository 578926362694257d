// The door through which the run's input opens its files by name, so that tests can stand a
// disk of their own in for the system's.
#pragma once

#include <optional>
#include <string>

#include "platform/files.h"

namespace splyx::platform {

/// A file opened by name for reading, or the system's error number for why it did not open;
/// the error travels with the answer, so that nothing between the open and its caller may
/// lose it to another call that sets errno.
struct opened_by_name {
  std::optional<file> opened;
  int error = 0;
};

/// Opens files by name for reading. The run's input opens every file through one, and opens
/// an includer again through it after an inclusion, so that a test can make a file vanish,
/// change or fail to open at one chosen open, with no other process racing the reader. The
/// program's runs use system_opener(); each open costs one indirect call, the reads none.
class file_opener {
 public:
  virtual ~file_opener() = default;
  /// Opens `path` as file::open_for_reading does (`opened_name`, when given, receives the
  /// name under which it opened); the error is ENOENT where the system gave none.
  virtual opened_by_name open_for_reading(const std::string& path, std::string* opened_name) = 0;

 protected:
  file_opener() = default;
  file_opener(const file_opener&) = default;
  file_opener& operator=(const file_opener&) = default;
};

/// The system's opener, file::open_for_reading itself: one object with no state, shared by
/// every run.
file_opener& system_opener();

}  // namespace splyx::platform
