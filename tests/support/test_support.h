// What the unit tests share: a scratch directory, file contents, a capture of the output.
#pragma once

#include <cstddef>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>

#include "output/sink.h"
#include "text/directive_handler.h"
#include "text/run_state.h"

namespace splyx::testing {

/// A fresh directory under the system's temporary directory, named after the running test,
/// removed with everything in it when the object goes.
class scoped_temp_directory {
 public:
  scoped_temp_directory();
  ~scoped_temp_directory();
  scoped_temp_directory(const scoped_temp_directory&) = delete;
  scoped_temp_directory& operator=(const scoped_temp_directory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  /// The path of `name` in the directory.
  std::string path_of(std::string_view name) const;
  /// Writes `content` as the file `name` in the directory; returns its path.
  std::string write(std::string_view name, std::string_view content) const;
  /// How many entries the directory holds: a spool left behind is one too many.
  std::ptrdiff_t entries() const {
    return std::distance(std::filesystem::directory_iterator(path_), {});
  }

 private:
  std::filesystem::path path_;
};

/// The bytes of the file at `path`; empty when it cannot be read.
std::string contents_of(const std::filesystem::path& path);

/// `size` bytes of text that tell their offsets apart ("0 1 2 3 ..."), so that a stretch
/// copied or viewed from the wrong place shows.
std::string numbered_text(std::size_t size);

/// Sends the output_stream of `run` into memory for as long as it lives, and gives the output
/// its previous target back at the end of the scope, also when a test fails by an exception.
class output_capture {
 public:
  explicit output_capture(run_state& run, line_ends ends = line_ends::as_is);
  ~output_capture();
  output_capture(const output_capture&) = delete;
  output_capture& operator=(const output_capture&) = delete;

  /// Everything written so far.
  const std::string& text();
  /// Forgets what was written so far.
  void clear();

 private:
  output_sink& output_;
  std::string text_;
  output_sink::target previous_;
};

/// What a scan of `text` from `position` in `run`, with `handlers`, writes: the whole text,
/// with no more to follow.
std::string scan_output(run_state& run, const handler_table& handlers, std::string_view text,
                        std::size_t position = 0);

/// The same, in a run of its own.
std::string scan_output(const handler_table& handlers, std::string_view text,
                        std::size_t position = 0);

}  // namespace splyx::testing
