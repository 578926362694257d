// A process of the program's own that copies stretches of a viewed file into a regular file
// while the program goes on scanning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/files.h"
#include "platform/mapping.h"

namespace splyx::platform {

/// Whether the platform has copiers: where it does not (Windows), file_copier::start gives
/// none, and the caller copies on its own (mapped_view::copy_to).
#ifdef __linux__
inline constexpr bool has_file_copier = true;
#else
inline constexpr bool has_file_copier = false;
#endif

/// A process that copies, one after the other and in the order asked for, what views show
/// into regular files, and writes into regular files and pipes what the program collected in
/// memory the two share, while the program goes on. Beside that memory (made once, at the
/// start, and never unmapped while the copier lives) it shares none of the program's memory:
/// the program's unmapping of a view interrupts no other processor, where a thread that
/// copied would have been interrupted for each (see mapped_view). Nor does it keep the
/// program's open files: each request carries its own, so that the copier holds none of them
/// between requests and any file the program opens later can be copied from.
///
/// The copier ends when its owner does, and with the program: it takes the default action of
/// every signal but the pipe signal, which it ignores so that a closed pipe fails its write
/// (it removes no file at one), and it is killed when the program ends. After a request that
/// fails it makes none of the ones asked for after it. Move-only.
class file_copier {
 public:
  /// Starts a copier, with `shared_size` bytes of memory that it sees where the program does
  /// (shared_memory(), for post_write); nothing where the platform has none or it cannot be
  /// started.
  static std::optional<file_copier> start(std::size_t shared_size = 0);
  /// Waits for the copies asked for, then for the copier to end.
  ~file_copier();
  file_copier(file_copier&& other) noexcept;
  file_copier& operator=(file_copier&&) = delete;
  file_copier(const file_copier&) = delete;
  file_copier& operator=(const file_copier&) = delete;

  /// Asks for the first `size` bytes that `view` shows to be copied from the view's file to
  /// `destination`, a regular file, at its position, after everything asked for before. The
  /// view may be unmapped at once: the copier reads the stretch from the view's file and
  /// writes it. Returns 0, or the error number when the copier can no longer be asked (ECHILD
  /// when it has ended).
  int post(const mapped_view& view, std::size_t size, const file& destination);
  /// Asks for `bytes`, which lie in shared_memory(), to be written to `destination` (at its
  /// position, for a regular file), after everything asked for before. A pipe whose reader
  /// went away fails the write with the error that is_closed_pipe() recognises. The bytes must stay
  /// as they are until the request's result is taken. Returns as post does, and EINVAL for bytes
  /// elsewhere.
  int post_write(std::string_view bytes, const file& destination);
  /// The memory given at the start, page-aligned; null when none was asked for.
  char* shared_memory() const { return shared_; }
  /// How many requests were asked for, and how many of their results were taken, since the
  /// start: a request is made once its number (posted() just after it is asked for) is at
  /// most taken().
  std::uint64_t posted() const { return posted_; }
  std::uint64_t taken() const { return taken_; }
  /// How many requests asked for have not had their result taken.
  std::size_t pending() const { return static_cast<std::size_t>(posted_ - taken_); }
  /// Waits for the oldest request whose result was not taken, and gives it: 0, or the error
  /// number that mapped_view::copy_to gives (one that is_unreadable_source() recognises for
  /// a file that shrank) or that a write gives; ECANCELED for a request not made because one
  /// before it failed, and ECHILD when the copier has ended. Only while pending() is not 0.
  int take_result();

 private:
  file_copier(int channel, int process) : channel_(channel), process_(process) {}
  // The program's end of the copier's socket, and the copier's process id.
  int channel_ = -1;
  int process_ = -1;
  char* shared_ = nullptr;
  std::size_t shared_size_ = 0;
  std::uint64_t posted_ = 0;
  std::uint64_t taken_ = 0;
};

}  // namespace splyx::platform
