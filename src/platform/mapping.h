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
/// - One view exists at a time, and one thread, the reader's, makes it, scans it, hands its
///   bytes to the output (output_sink::write_mapped) and unmaps it before it makes the next.
///   No other thread may touch a view: when a view is unmapped, the system flushes its
///   addresses from every processor that runs the process, and each processor but the
///   unmapping one takes an interrupt for it, which on a loaded machine costs milliseconds.
/// - A view's bytes go to a regular file by the system's copy from the view's file, made by
///   copy_to, and to anything else by a write from the view's memory.
/// - A file that shrinks under a view gives two signals, one for each way of reading it.
///   Read by the program, the watched view's bytes past the new end read as zeros, and
///   faulted() says so; the bus error that would end the process is caught for that view
///   alone. Copied or written by the system, after the view was left to it
///   (leave_to_system), the bytes past the new end make the copy or the write fail with an
///   error that is_unreadable_source() recognises.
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
  /// error: reads of it by the program are no longer caught, and another view could be made
  /// while it exists.
  void leave_to_system();
  /// Copies the first `size` bytes that the view shows to `destination`, a regular file, at
  /// its position, by the system from the view's file rather than through the view's memory
  /// (written from that memory, a view's bytes now and then took ten times as long on a
  /// loaded machine; copied from the file, never). Where the system copies nothing between
  /// the two files (other file systems, a file opened to be appended to), they are written
  /// from the view. Returns 0 or the system's error number; a file that no longer holds them
  /// (it shrank) gives one that is_unreadable_source() recognises. The view's file must still
  /// be open.
  int copy_to(file& destination, std::size_t size) const;

 private:
  mapped_view(const char* start, std::size_t lead, std::size_t size, int source,
              std::int64_t offset)
      : start_(start), lead_(lead), size_(size), source_(source), offset_(offset) {}
  // The mapping begins at a page boundary, `lead_` bytes before the offset asked for.
  const char* start_ = nullptr;
  std::size_t lead_ = 0;
  std::size_t size_ = 0;
  // The descriptor of the view's file, not owned, and where in it the view's bytes begin.
  int source_ = -1;
  std::int64_t offset_ = 0;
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

/// Lets `destination` hold more bytes when it is a pipe, where the platform allows it, so
/// that long writes go in a few large steps and the writer waits less often for the reader.
/// Harmless otherwise.
void widen_pipe(const file& destination);

/// Whether `error`, from file::write_all of a mapped_view's bytes or from its copy_to, says
/// that the view's file could no longer give them (it shrank) rather than that the output
/// failed.
bool is_unreadable_source(int error);

}  // namespace splyx::platform
