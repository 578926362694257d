// A file the user names as an output (the output itself, the dependency file), from its
// opening to the end of the run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/named_output.h"
#include "platform/spool.h"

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
  /// What was written until the failure: an existing file takes its spool's place, as after
  /// a success.
  what_was_written,
  /// An existing file as it was: its spool lost some of what was written to it (a write
  /// failed), and a spool that is not whole never takes the file's place. What reached
  /// another kind of destination stays there.
  file_as_it_was,
  /// The destination as it was when the run began, as far as it can be: an input was the
  /// destination itself. An existing file keeps its old text, and a file that a descriptor
  /// appends to (the shell's ">>") is cut back to its length at the start.
  all_as_it_was,
};

/// One destination of the run, written as what its name stands for asks
/// (platform::destination_kind): through a descriptor at its position, directly into a file
/// this run made or into a device or pipe, or, for an existing regular file, into a spool
/// that takes the file's place when the run ends (platform::spool::put_in_place decides
/// how). The file stays as it was until the end, and then holds its old text or all of the
/// new.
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

  /// Ends a successful run: puts the spool in the file's place, puts what was written on
  /// storage when asked to, and closes. Raises run_failure ("splyx: error writing NAME: ...",
  /// with a line that says so when the file was left as it was) when any of it fails.
  void finish();
  /// Ends a failed run, leaving what `leaves` says. Returns the messages of what failed in
  /// doing so, and the line that says an existing file was left as it was after a write
  /// failed, or nothing.
  std::string finish_failed(failed_run_leaves leaves);

 private:
  int remove_spool();
  // The spool in the file's place, for finish(): 0 or the error, with `kept` set when the
  // file was left as it was.
  int put_spool_in_place(bool& kept);

  std::string name_;
  std::string shown_name_;
  platform::destination_kind kind_ = platform::destination_kind::descriptor;
  writing_mode mode_;
  bool open_ = false;
  platform::file file_;
  std::optional<platform::spool> spool_;
  // For a descriptor that appends to a regular file, the file's length when it was opened.
  std::optional<std::int64_t> appended_from_;
  // With check_only, the file that the name stood for at the open, if a regular one.
  std::optional<platform::file_identity> unwritten_identity_;
};

}  // namespace splyx
