// Replacing a file whole: a new file made beside it under a fresh name, then renamed over it,
// so that the old file stays as it was until the new one is complete.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/files.h"

namespace splyx::platform {

/// An existing regular file that this process may write, as a replacement must copy it.
struct replaceable_file {
  /// The name of the file itself: the name given, with any symbolic links resolved, so that
  /// a replacement goes where the file is and leaves a link a link.
  std::string name;
  file_identity identity;
  /// The permission bits, and the owner and group, that the replacement is given (POSIX).
  unsigned permissions = 0;
  std::uint64_t owner = 0;
  std::uint64_t group = 0;
};

/// What `name` stands for when it names an existing regular file that this process may write;
/// nothing when it names no file, another kind of file (a device, a pipe, a directory) or a
/// file that may not be written.
std::optional<replaceable_file> find_replaceable_file(const std::string& name);

/// A file just created under a name of its own, open for writing as bytes.
struct temporary_file {
  file opened;
  std::string name;
};

/// Creates a new file under a fresh, unique name in the directory of `beside`, exclusively:
/// never through an existing file or symbolic link. With `like`, the file gets its permission
/// bits and owner, or is not made at all; without, it gets those of any new file. Nothing,
/// with errno set, when no such file can be made.
std::optional<temporary_file> create_temporary_beside(const std::string& beside,
                                                      const replaceable_file* like = nullptr);

/// Renames the file `from` to `to` in one step, replacing the file `to` names (a symbolic
/// link there is replaced, not followed). Returns 0 or the system's error number.
int replace_file(const std::string& from, const std::string& to);

/// Removes the file `name`. Returns 0 or the system's error number.
int remove_file(const std::string& name);

/// Has the file `name` removed when a signal ends the process (a hang-up, an interrupt, a
/// termination, a broken pipe) before forget_at_fatal_signal, so that no temporary file is
/// left behind; a signal that was ignored stays ignored. Meanwhile a file size limit makes a
/// write fail instead of ending the process. One name at a time; does nothing on Windows.
void remove_at_fatal_signal(const std::string& name);

/// Undoes remove_at_fatal_signal: the signals are handled as before it.
void forget_at_fatal_signal();

/// The identity of the regular file `name` stands for (symbolic links followed), or nothing
/// when it names no regular file.
std::optional<file_identity> identity_of(const std::string& name);

}  // namespace splyx::platform
