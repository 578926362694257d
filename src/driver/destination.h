// A file the user names as an output (the output itself, the dependency file), from its
// opening to the end of the run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/named_output.h"

namespace splyx {

/// How a destination is written, as the command line asks.
struct writing_mode {
  /// Appended to (">>") rather than written afresh.
  bool append = false;
  /// On storage when the run ends (--durable).
  bool durable = false;
  /// An existing file that would get the bytes it already holds is left as it is, with its
  /// modification time (--if-changed), so that what depends on it need not be made again.
  bool only_if_changed = false;
  /// Not written at all (--check): nothing is opened, made or changed, and the name only
  /// says which file the inputs are compared with, the one it stands for at the open.
  bool check_only = false;
};

/// What a failed run leaves in its destination (destination::finish_failed).
enum class failed_run_leaves {
  /// What was written until the failure: an existing file gets its spool, as after a
  /// success.
  what_was_written,
  /// An existing file as it was: its spool lost some of what was written to it (a write
  /// failed), and a spool that is not whole never reaches the file. What reached another
  /// kind of destination stays there.
  file_as_it_was,
  /// The destination as it was when the run began, as far as it can be: an input was the
  /// destination itself. An existing file keeps its old text, and a file that a descriptor
  /// appends to (the shell's ">>") is cut back to its length at the start.
  all_as_it_was,
};

/// One destination of the run, written as what its name stands for asks
/// (platform::destination_kind): through a descriptor at its position, directly into a file
/// this run made or into a device or pipe, or, for an existing regular file, into a spool
/// that is copied into the file itself when the run ends. Nothing is truncated, renamed or
/// replaced: the file keeps what it is, and stays as it was until the end.
class destination {
 public:
  destination() = default;
  destination(destination&& other) noexcept;
  /// Leaves no spool of the destination it had.
  destination& operator=(destination&& other) noexcept;
  ~destination();

  /// Opens the destination `name`, to be written as `mode` says, and for an existing regular
  /// file makes its spool. Returns 0, or the system's error number when it cannot be opened
  /// (then nothing was made or changed). With `check_only`, opens nothing and returns 0.
  int open(std::string_view name, writing_mode mode);
  /// Whether the run writes nothing into the destination (`check_only`).
  bool check_only() const { return mode_.check_only; }
  /// The file that the run writes into (the destination, or its spool), as a handle that does
  /// not own it; no file when check_only().
  platform::file writer() const;
  /// The identity of the destination when it is a regular file: an input with the same one
  /// is the destination itself.
  std::optional<platform::file_identity> identity() const;
  /// Whether what is written reaches an existing regular file at once (a descriptor onto
  /// one), so that the inputs must be compared with it before anything is written.
  bool writes_existing_file_at_once() const;
  /// The name that messages give it: as the user wrote it; "standard output" for "-".
  const std::string& shown_name() const { return shown_name_; }

  /// Ends a successful run: copies the spool into the file, puts what was written on storage
  /// when asked to, and closes. Raises run_failure ("splyx: error writing NAME: ...") when
  /// any of it fails.
  void finish();
  /// Ends a failed run, leaving what `leaves` says. Returns the messages of what failed in
  /// doing so, and the line that says an existing file was left as it was after a write
  /// failed, or nothing.
  std::string finish_failed(failed_run_leaves leaves);

 private:
  int remove_spool();

  std::string name_;
  std::string shown_name_;
  platform::destination_kind kind_ = platform::destination_kind::descriptor;
  writing_mode mode_;
  bool open_ = false;
  platform::file file_;
  platform::file spool_;
  std::string spool_name_;
  // For a descriptor that appends to a regular file, the file's length when it was opened.
  std::optional<std::int64_t> appended_from_;
  // With check_only, the file that the name stood for at the open, if a regular one.
  std::optional<platform::file_identity> unwritten_identity_;
};

}  // namespace splyx
