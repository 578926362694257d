// Regular files seen through memory: a view of part of a file, for reading its bytes where
// the system keeps them instead of copying them out first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/files.h"

namespace splyx::platform {

/// A read-only view of `size` bytes of a regular file from an offset, mapped into memory;
/// unmapped when it goes out of scope. Move-only. Where the platform has no such views
/// (Windows), none is ever made and the caller reads the file instead.
///
/// The protocol of views, as the reader and the output follow it:
/// - At most two views exist at once: the one the reader scans, which is watched, and the
///   one before it, which was left to the system (leave_to_system) when its bytes were
///   handed to the output's thread of writing.
/// - A file that shrinks under a view gives two signals, one for each kind of view. Read by
///   the program, the watched view's bytes past the new end read as zeros, and faulted() says
///   so; the bus error that would end the process is caught for that view alone. Written
///   from by the system, a view left to it makes the write fail with an error that
///   is_unreadable_source() recognises.
/// - The view that was written from is unmapped by the thread that waited for its writing
///   (background_writer::wait), the reader's, not by the thread that wrote it: unmapping there
///   made the system interrupt the reader's processor to flush its address cache.
class mapped_view {
 public:
  /// Maps `size` bytes (at least 1) of `source` from `offset`; nothing when the platform or
  /// the file does not allow it, or another view is watched (not yet left to the system).
  static std::optional<mapped_view> map(const file& source, std::int64_t offset, std::size_t size);
  ~mapped_view();
  mapped_view(mapped_view&& other) noexcept;
  mapped_view& operator=(mapped_view&&) = delete;
  mapped_view(const mapped_view&) = delete;
  mapped_view& operator=(const mapped_view&) = delete;

  /// The bytes of the file that the view shows.
  std::string_view bytes() const { return {start_ + lead_, size_}; }
  /// Whether a part of the view was found to lie past the file's end since it was made: the
  /// file shrank, and bytes() is not what it held there.
  bool faulted() const;
  /// Leaves the view to be read by the system alone (a write from it), which reports a
  /// part past the file's end as an error (see is_unreadable_source) rather than a bus
  /// error: reads of it by the program are no longer caught, and another view may be made
  /// while it exists.
  void leave_to_system();

 private:
  mapped_view(const char* start, std::size_t lead, std::size_t size)
      : start_(start), lead_(lead), size_(size) {}
  // The mapping begins at a page boundary, `lead_` bytes before the offset asked for.
  const char* start_ = nullptr;
  std::size_t lead_ = 0;
  std::size_t size_ = 0;
};

/// Whether the platform makes views at all: where it does not (Windows), mapped_view::map
/// never gives one, and a reader need not try.
#ifdef __linux__
inline constexpr bool has_mapped_views = true;
#else
inline constexpr bool has_mapped_views = false;
#endif

/// Where views of a file had best end: a multiple of the size of the system's large pages.
/// The file's cache keeps a large file in pages this large where it can, and a view that
/// spans a whole one, at the same place in memory, is shown with one fault instead of one
/// for every few small pages; a view that ends on such a place lets the next begin there.
inline constexpr std::size_t view_alignment = 2 * 1024 * 1024;

/// Whether `destination` takes a write at once, whatever its size: a character device such
/// as /dev/null or a terminal, where writing on a thread of its own while the program goes
/// on gains nothing and the hand-over between the threads is pure cost.
bool writes_at_once(const file& destination);

/// Lets `destination` hold more bytes when it is a pipe, where the platform allows it, so
/// that long writes go in a few large steps and the writer waits less often for the reader.
/// Harmless otherwise.
void widen_pipe(const file& destination);

/// Whether `error`, from file::write_all of a mapped_view's bytes, says that the view's
/// file could no longer give them (it shrank) rather than that the output failed.
bool is_unreadable_source(int error);

}  // namespace splyx::platform
