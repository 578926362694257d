// Files as the operating system gives them: open, read, write, position, close.
// The only place that knows about file descriptors or Windows handles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace splyx::platform {

/// What identifies one file on its device, for telling that two names are the same file.
struct file_identity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const file_identity&, const file_identity&) = default;
};

/// The result of one read: how many bytes arrived, or the system's error number.
struct read_result {
  std::size_t count = 0;
  int error = 0;
};

/// What the system says of an open file's kind and content, asked for once, at the first
/// need: a file's kind does not change while it is open, and inclusion needs it several times
/// for each file. The file's identity is apart (file::identity, file::is): on Windows it costs
/// queries of its own, which most files never need.
struct file_status {
  bool regular = false;
  /// A directory, which open_for_reading refuses.
  bool directory = false;
  /// A pipe (on POSIX a FIFO, whether named or not).
  bool pipe = false;
  std::int64_t size = 0;
  /// The time of the last change of the file's content, in the system's finest unit.
  std::int64_t modified = 0;
  /// The time of the last change of the file's status (its content, size, times, owner or
  /// permissions), in the system's finest unit: unlike `modified`, a program cannot set it to
  /// a time of its choosing. 0 where the system does not tell it.
  std::int64_t status_changed = 0;
  friend bool operator==(const file_status&, const file_status&) = default;
};

/// What the system said of an open file, kept by `file`: the status, and the two parts of a
/// regular file's identity (on POSIX all three at once), each asked at its first need. Plain
/// words and flags rather than optionals: every inclusion moves the file a few times. Of its
/// own, not inside `file`, so that every compiler takes it as default-constructible there.
struct file_answers {
  file_status status;
  bool number_asked = false;
  bool device_asked = false;
  bool number_known = false;
  bool device_known = false;
  std::uint64_t number = 0;
  std::uint64_t device = 0;
};

/// An open file; closes itself when it goes out of scope. Move-only.
class file {
 public:
  file() = default;
  ~file();
  file(file&& other) noexcept;
  file& operator=(file&& other) noexcept;
  file(const file&) = delete;
  file& operator=(const file&) = delete;

  /// Opens an existing file for reading, as bytes. `opened_name`, when given, receives the
  /// name under which the file opened (on POSIX a name with backslashes that does not open as
  /// written is tried with slashes). A directory does not open: nothing, with errno EISDIR;
  /// nor does a name with a NUL in it, which the system would take for a shorter one:
  /// nothing, with errno ENOENT.
  static std::optional<file> open_for_reading(const std::string& path,
                                              std::string* opened_name = nullptr);
  /// The process's standard input, read as bytes; not owned: closing it does nothing.
  static file standard_input();
  /// The process's standard output, not owned: closing it does nothing.
  static file standard_output();
  /// The process's standard error, not owned.
  static file standard_error();
  /// Takes over a descriptor that another part of the platform layer opened.
  static file adopt(int descriptor) { return file(descriptor, true); }
  /// A descriptor of the process that this object uses but does not own: closing it does
  /// nothing.
  static file borrowed(int descriptor) { return file(descriptor, false); }
  /// Another object for the same open file that does not own it, for a writer that must not
  /// close what its owner still needs.
  file borrow() const { return file(descriptor_, false); }
  /// `opened`, which from now on tells `status` and `identity` when it is asked what it is,
  /// whatever the system would say: for a disk that tests stand in for the system's, where a
  /// change must show in one of them alone, as the clock's coarse steps cannot promise. The
  /// bytes are still the file's, so the kind and the size given must be its own.
  static file telling(file opened, const file_status& status,
                      const std::optional<file_identity>& identity);

  /// Reads up to `size` bytes; a count of 0 with no error is the end of the file. A regular
  /// file opened by name is read at the position this object notes (with pread on POSIX).
  read_result read(char* buffer, std::size_t size);
  /// Writes all of `data`; returns 0 or the system's error number, EPIPE on every platform
  /// when this is a pipe whose reader has closed it.
  int write_all(std::string_view data);
  /// Positions the file `offset` bytes from its start; returns 0 or the error number. For a
  /// regular file opened by name this only notes the position for the next read.
  int seek(std::int64_t offset);
  /// The offset from the file's start at which the next read begins, or nothing when the
  /// system cannot tell (a pipe).
  std::optional<std::int64_t> position() const;
  /// Whether this is a regular file, which can be reopened and positioned.
  bool is_regular() const;
  /// Whether this is a pipe.
  bool is_pipe() const { return current_status().pipe; }
  /// The size of a regular file when it was first asked for, or nothing for other kinds.
  std::optional<std::int64_t> size() const;
  /// The identity of a regular file, or nothing for other kinds of file. Asked for once; on
  /// Windows its volume is a query that costs more than opening the file.
  std::optional<file_identity> identity() const;
  /// Whether this is the regular file that `other` identifies. The file's number on its device
  /// is compared first, and the device asked for only when that number is `other`'s: a file
  /// that another is not costs no query of its volume.
  bool is(const file_identity& other) const;
  /// What the system said of the file when first asked.
  const file_status& status() const { return current_status(); }
  /// Cuts a regular file to `size` bytes; returns 0 or the error number.
  int truncate(std::int64_t size);
  /// Writes what the system holds of the file to storage; returns 0 or the error number.
  int sync();
  /// Closes the file now; returns 0 or the error number.
  int close();

 private:
  const file_status& current_status() const;
  std::optional<std::uint64_t> number() const;
  std::optional<std::uint64_t> device() const;

  friend class mapped_view;
  friend void widen_pipe(const file& destination);
  friend int copy_into(file& from, file& to, bool append, std::int64_t end);
  friend int reserve_room(file& to, std::int64_t offset, std::int64_t size);
  friend std::optional<std::int64_t> length_appended_to(const file& opened);
  friend class spool;
  file(int descriptor, bool owned) : descriptor_(descriptor), owned_(owned) {}
  static file opened_at_start(int descriptor);
  bool reads_by_position() const;
  int descriptor_ = -1;
  bool owned_ = false;
  // Where the next read begins, for a file opened by name (which starts at 0); -1 when the
  // system alone knows (standard input).
  std::int64_t position_ = -1;
  // What the system said of the file (file_answers), each question asked once, at its
  // first need.
  mutable std::optional<file_answers> answers_;
};

/// Whether the platform's text mode writes each line feed as a carriage return and line feed.
#ifdef _WIN32
inline constexpr bool text_mode_ends_lines_with_crlf = true;
#else
inline constexpr bool text_mode_ends_lines_with_crlf = false;
#endif

/// Whether a file, a directory or anything else of the name `path` exists (on POSIX also
/// under the name with slashes for backslashes, as open_for_reading tries it). One status
/// call, with no file opened.
bool file_exists(const std::string& path);

/// Whether `error`, from file::write_all, says that the reader of the pipe went away.
bool is_closed_pipe(int error);

/// Whether `error`, from the system's copy from one file into another (copy_file_range),
/// says that it copies nothing between these two (other file systems, a file opened to be
/// appended to, a system without the call, a sandbox that refuses it), so that the bytes
/// are to be read and written instead.
bool cannot_copy_between(int error);

/// The error number of a file that another program holds open without sharing it as this one
/// asks (Windows' sharing and lock violations, which its C runtime reports as EACCES, as it
/// does a missing permission). Far from any number errno takes.
inline constexpr int error_file_in_use = 0x10000;

/// Opens `path` with the system's open `flags` and, for a file it makes, `permissions`, for
/// the platform layer, which adopts the descriptor; -1 with errno set when it does not open.
/// On Windows the name goes to the system in UTF-16, a file that another program holds gives
/// error_file_in_use, and a directory EISDIR (its C runtime says EACCES for both); a name that
/// the system calls invalid gives what POSIX gives for it, ENOENT, or ENOTDIR after a file's
/// name (its C runtime says EINVAL).
int open_by_name(const std::string& path, int flags, int permissions = 0666);

#ifdef _WIN32
/// The error number for the Windows error `code` (from GetLastError), for the platform layer's
/// calls of the system itself: as the C runtime would give it, but a sharing or lock
/// violation is error_file_in_use.
int error_number_of(unsigned long code);
#endif

/// Writes a message to standard error, unbuffered, in UTF-8 (on a Windows console as its
/// characters); errors there cannot be reported.
void write_standard_error(std::string_view message);

/// The words for an error number: the system's, as strerror gives them, but for the errors
/// whose words would mislead or differ between systems (a directory where a file is needed,
/// a file another program holds), the program's own.
std::string error_text(int error);

}  // namespace splyx::platform
