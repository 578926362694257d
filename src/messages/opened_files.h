// The record of the files a run opened for input: what its output depends on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace splyx {

/// Where the name of an opened input came from: the command line itself, or something the
/// run read or expanded (an include directive, a list of names, a wildcard), which a
/// makefile does not name.
enum class input_origin { command_line, indirect };

/// One file that a run opened for input.
struct opened_file {
  /// The name under which it opened.
  std::string name;
  /// Whether the command line named it (rather than only an include directive).
  bool named_on_command_line = false;
};

/// The files opened for input while recording is on: each name once, in the order in which
/// it first opened. Off by default, so that a run that needs no record pays nothing for it.
class opened_file_list {
 public:
  /// Forgets every name and starts recording.
  void start();
  /// Forgets every name and stops recording.
  void stop();
  /// Whether names are being noted.
  bool recording() const { return recording_; }
  /// Notes that the file `name` opened.
  void note(std::string_view name, input_origin origin);
  /// The files noted, in the order first opened.
  const std::vector<opened_file>& files() const { return files_; }

 private:
  bool recording_ = false;
  std::vector<opened_file> files_;
  // The index of each name in files_.
  std::unordered_map<std::string, std::size_t> index_of_;
};

}  // namespace splyx
