// The hand-over of the one open input between an including file and the file it includes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/mapping.h"
#include "text/input_file.h"

namespace splyx {

/// Where a reader gets the bytes of its file: current_input while the file is open, and the
/// file reopened by its name once an inclusion has closed it. Only one file is open at a
/// time, so an inclusion takes current_input over; the file is opened again only when its
/// reader needs more than it holds, and the run ends if the file changed in between.
class input_source {
 public:
  /// Takes the file open as current_input, opened under the name `path`, and notes what it
  /// is (identity, size, modification and status-change times) for the check at a reopen.
  explicit input_source(std::string_view path);
  input_source(const input_source&) = delete;
  input_source& operator=(const input_source&) = delete;

  /// Reads up to `size` bytes into `buffer` and returns how many came: 0 at the end. Reopens
  /// the file first when an inclusion closed it. Raises run_failure on a read error, when
  /// the file cannot be reopened, and when it changed while it was closed.
  std::size_t read(char* buffer, std::size_t size);

  /// A view of about `size` bytes of the file from where its reading stands, mapped, when
  /// it is a regular file opened by name that the platform can map and at least `smallest`
  /// bytes are left of what it held at the open; nothing otherwise. Where the file goes on
  /// past it, the view ends on a multiple of platform::view_alignment, which may make it
  /// shorter, or longer by up to that much. Reopens the file first, as read does.
  std::optional<platform::mapped_view> map_ahead(std::size_t size, std::size_t smallest);
  /// Counts the first `count` bytes of the last view from map_ahead as read.
  void pass_over(std::size_t count);
  /// Raises the read error of a file that shrank under a view of it.
  [[noreturn]] void fail_shrunk() const;

  /// Whether the file is known to be at its end: the next read returns 0 without asking the
  /// system.
  bool finished() const { return finished_; }

  /// Gives current_input up for an inclusion: a regular file that can be reopened is closed,
  /// where its reading stands noted; any other stream (a pipe, standard input) is set aside
  /// open. Does nothing when current_input has been given up already.
  void step_aside();

 private:
  void reopen();

  enum class state { reading, closed, set_aside };
  std::string_view path_;
  platform::file_status opened_;
  state state_ = state::reading;
  std::int64_t resume_offset_ = 0;
  bool finished_ = false;
  // A regular file opened by name, which can be viewed mapped.
  bool mappable_ = false;
  input_stream kept_;
};

/// Reads the first of `candidates` that opens in place of the directive that names it,
/// scanned with the handlers of `context`: the source of `context`, if any, steps aside, the
/// file is opened as current_input and processed, and current_input is closed again. Raises
/// run_failure, naming the first candidate, when none can be opened.
void read_included_file(scan_context& context, std::span<const std::string> candidates);

}  // namespace splyx
