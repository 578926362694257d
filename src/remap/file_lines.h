// The lines of a file, read when asked for: the output and the sources whose columns the
// remap counts. Only where each line begins is kept, and the last line asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace splyx::remap {

class file_lines {
 public:
  /// Reads a regular file of the name `path` once to find its lines; nothing when it does
  /// not open, is no regular file or cannot be read.
  static std::optional<file_lines> index(std::string path);

  /// Line `number` (from 0) without its line feed, read anew from the file (where a carriage
  /// return ends it, that stays); nothing past the last line, or when the file no longer
  /// reads.
  std::optional<std::string_view> line(std::size_t number);

 private:
  explicit file_lines(std::string path) : path_(std::move(path)) {}

  std::string path_;
  // Where each line begins, and the file's size after the last.
  std::vector<std::int64_t> starts_;
  std::optional<std::size_t> cached_number_;
  std::string cached_line_;
};

}  // namespace splyx::remap
