// The spool of an existing output: the file that the run writes in its stead, and how it
// takes the file's place at the end, by a rename where that keeps what the user sees of the
// file, and by a copy into the file itself elsewhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace splyx::platform {

/// How the text of a spool took the place of its file's (spool::put_in_place).
enum class replacement {
  /// The spool, given the file's owner, mode, access list and extended attributes first, was
  /// renamed over it: a reader, or a run killed at any moment, sees the old file whole or
  /// the new one whole.
  renamed,
  /// The spool was copied into the file itself, over it or at its end, once the room for it
  /// was reserved: the file keeps what a new file would not have (its other names, its
  /// mount, an owner the run cannot give, a program that holds it open).
  copied_in,
};

/// What spool::put_in_place did.
struct placement {
  /// 0, or the system's error number.
  int error = 0;
  /// Whether the file's bytes changed: not after a failure before its first byte was
  /// written (no room could be reserved), nor after an append that was then cut back.
  bool changed = false;
  replacement how = replacement::copied_in;
};

/// Where the new text of an existing regular file is written during the run, until it takes
/// the file's place at the end. An unnamed file in the file's folder where the system makes
/// those (O_TMPFILE on Linux), so that a killed run leaves nothing; else a new, hidden file
/// beside it, created exclusively, never through an existing file or link; else, where none
/// can be made there (a folder that takes no new file, a name too long for one more
/// suffix), in the system's folder for temporary files, unnamed or unlinked where the system
/// allows, from where it can only be copied in. Readable by this user alone until it is put
/// in place. A spool with a name is named to the fatal signals' handlers
/// (remove_at_fatal_signal) while it exists. Move-only; the destructor discards it.
class spool {
 public:
  /// Makes the spool of the existing file `target` (symbolic links followed). Nothing, with
  /// errno set, when none can be made.
  static std::optional<spool> make(const std::string& target);
  spool(spool&& other) noexcept;
  spool& operator=(spool&& other) noexcept;
  ~spool();
  spool(const spool&) = delete;
  spool& operator=(const spool&) = delete;

  /// The file that the run writes into.
  file& opened() { return opened_; }
  const file& opened() const { return opened_; }
  /// Its name, or nothing for an unnamed one.
  const std::string& name() const { return name_; }
  /// Whether it is in its file's folder, on its file system, where it can be renamed over it.
  bool beside() const { return beside_; }

  /// Puts the whole text of the spool in the place of `target`'s, the file it was made for,
  /// opened to be written (with `append`, to be appended to), with what was written on
  /// storage first with `durable`. This is where the way is decided: the spool is renamed
  /// over the file when that keeps what the user sees of it (see renames_keep), else copied
  /// into it. Whatever would end the process from outside waits meanwhile
  /// (fatal_signals_held).
  placement put_in_place(file& target, bool append, bool durable);
  /// Removes the spool, unless it took its file's place by a rename. Returns 0 or the
  /// system's error number.
  int discard();

 private:
  spool() = default;
  /// Whether renaming the spool over `target` keeps what the user sees of it: a regular file
  /// with one name, still under the name the spool was made for, not a mount of its own
  /// (on Windows, not a link to elsewhere), whose owner, group, mode, access list and
  /// extended attributes the spool could be given and was, as checked (on Windows, its
  /// attributes and creation time; ReplaceFileW keeps the rest). Gives the spool those where
  /// it can.
  bool renames_keep(const file& target);
  /// Renames the spool over its file: on Linux an unnamed one is linked in first, under a
  /// name of its own for the rename alone, and the names are exchanged where the file system
  /// can; on Windows by ReplaceFileW, which another program that holds the file without
  /// sharing it for deletion makes fail. After an error that left the file unchanged, the
  /// spool is as it was too, and can still be copied in.
  placement rename_over(bool durable);
  /// Copies the spool into `target` once the room for it is reserved.
  placement copy_in(file& target, bool append, bool durable);

  file opened_;
  std::string name_;
  bool beside_ = false;
  // The file that the spool stands for, as its name was resolved when the spool was made:
  // the folder, opened (POSIX), and the file's own name in it.
  std::string folder_name_;
  std::string target_base_;
  file folder_;
};

/// Whether `name` has the form of a named spool beside `target` (see spool), or of the name
/// that an unnamed one is given for its rename: one this run made, or one that a run that
/// could not remove it left behind.
bool is_spool_beside(std::string_view name, std::string_view target);

/// Copies the whole of `from`, read from its start, into `to`: over `to` from its start,
/// which is then cut to that length, or, with `append` (`to` opened to be appended to), after
/// its first `end` bytes, its length before room was reserved for the copy. Returns 0 or the
/// system's error number.
int copy_into(file& from, file& to, bool append, std::int64_t end);

/// Gives `to`, from `offset` (its length, or 0), room for `size` bytes, so that a copy of that
/// many bytes there cannot run out of room, without changing a byte it holds. Its length
/// stays, but where the system keeps no room apart from a file's length (wine), which then
/// grows by zeros that the copy writes over. Returns 0 where the room is there, or where the
/// file system keeps no room for a file (then nothing is promised); otherwise the error
/// (ENOSPC on a full disk), after which the file is as it was.
int reserve_room(file& to, std::int64_t offset, std::int64_t size);

}  // namespace splyx::platform
