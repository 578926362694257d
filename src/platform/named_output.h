// The files a user names as outputs: what each name stands for, and the system calls that
// write it without changing what the file is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#ifndef _WIN32
#include <signal.h>
#endif

#include "platform/files.h"

namespace splyx::platform {

/// What a destination's name stands for, which decides how it is written. Made once, when
/// the destination is opened, and never changed.
enum class destination_kind {
  /// A descriptor this process already holds ("-", "/dev/stdout", "/dev/fd/3"): written at
  /// its position, never opened by name, truncated or replaced.
  descriptor,
  /// A file that this run created: written directly.
  created_file,
  /// An existing file of another kind than a regular file (a device, a named pipe): written
  /// directly, as it is.
  special_file,
  /// An existing regular file. The run's output goes to a spool (see spool), which takes the
  /// file's place when the run ends, so that the file stays as it was until then; it is
  /// renamed over the file where that keeps what the user sees of it, and copied into it
  /// elsewhere.
  existing_file,
};

/// A destination opened for writing.
struct opened_destination {
  destination_kind kind;
  /// The file itself, opened by its name (symbolic links followed), or the descriptor, not
  /// owned.
  file opened;
};

/// The descriptor that `name` stands for: standard output for "-", and on POSIX the
/// descriptor of "/dev/stdin", "/dev/stdout", "/dev/stderr", "/dev/fd/N" and
/// "/proc/self/fd/N"; nothing for any other name.
std::optional<int> descriptor_named(std::string_view name);

/// Opens the destination `name` for writing, appended to with `append`: nothing is truncated,
/// and a file is made only where the name stands for none. Nothing, with errno set, when it
/// cannot be opened (a descriptor name other than "-" whose descriptor is not open for
/// writing gives EBADF).
std::optional<opened_destination> open_destination(const std::string& name, bool append);

/// The length that the regular file of the descriptor `opened` had, when `opened` appends to
/// it (the shell's ">>"); nothing for any other kind of file or opening, or where the system
/// cannot tell (Windows).
std::optional<std::int64_t> length_appended_to(const file& opened);

/// Whether the file `name`, which must be the file `target` is open on, holds exactly the
/// bytes of `from`, read from its start. False whenever that cannot be told (the file cannot
/// be read, or another file took its name).
bool holds_same_bytes(file& from, const std::string& name, const file& target);

/// Writes the directory entry of `name`, a file just made, to storage (nothing on Windows,
/// whose file systems keep their directories in their journal). Returns 0 or the error.
int sync_directory_of(const std::string& name);

/// Removes the file `name`. Returns 0 or the system's error number.
int remove_file(const std::string& name);

/// Has the file `name` removed when the process is ended from outside before
/// forget_at_fatal_signal(name), so that no spool is left behind: on POSIX by a signal whose
/// default is to end it (a hang-up, an interrupt, a quit, a termination, a broken pipe, an
/// alarm, the user signals, a profiling timer, the processor time limit; one that was ignored
/// or handled stays so), on Windows by Ctrl+C, Ctrl+Break or the closing of its console, which
/// then end the process at once, with the status the system gives an interrupt. Up to
/// removable_at_once names together (the spools of the output and of the source map); a name
/// beyond them, or too long for the handler's room, is not removed.
void remove_at_fatal_signal(const std::string& name);

/// How many names remove_at_fatal_signal keeps at once.
inline constexpr std::size_t removable_at_once = 4;

/// Undoes remove_at_fatal_signal(name); once no name is left, the signals are handled as
/// before.
void forget_at_fatal_signal(const std::string& name);

/// Forgets every name that remove_at_fatal_signal was given, removing none, and gives the
/// signals back as they were: for a process forked from the run, whose end must leave the
/// run's files alone.
void forget_every_file_at_fatal_signal();

/// What the handlers do: removes every file that remove_at_fatal_signal named and not yet
/// forgotten, and forgets them. Safe on any thread while the run goes on (on Windows the
/// console's handler runs on a thread of its own).
void remove_files_for_fatal_signal();

/// While one lives, whatever would end the process from outside (the signals and console
/// events of remove_at_fatal_signal) waits until it is gone: made around the copy of a spool
/// into its file, so that the file is never left half rewritten, but holds either its old
/// bytes or all of the new ones. The process then ends as it would have, removing the files
/// still named. On POSIX the signals are blocked and stay pending; on Windows the console's
/// handler waits on its own thread. Not nested; on the run's own thread.
class fatal_signals_held {
 public:
  fatal_signals_held();
  ~fatal_signals_held();
  fatal_signals_held(const fatal_signals_held&) = delete;
  fatal_signals_held& operator=(const fatal_signals_held&) = delete;

 private:
#ifndef _WIN32
  // The signals blocked before, given back at the end.
  sigset_t before_;
#endif
};

/// Makes a write over the file size limit fail with its error instead of ending the process
/// without a word (POSIX; nothing on Windows). For the whole process, at its start.
void report_file_size_limit();

/// The identity of the regular file that `name` stands for (symbolic links followed; a
/// descriptor name gives the file behind the descriptor), or nothing when it stands for no
/// regular file.
std::optional<file_identity> identity_of(const std::string& name);

/// Whether `name` stands for the regular file that `identity` identifies, as identity_of
/// tells. On Windows the volume of a file is asked for only when its index is `identity`'s.
bool stands_for(const std::string& name, const file_identity& identity);

}  // namespace splyx::platform
