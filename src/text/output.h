// The buffered sink behind the program's output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/copier.h"
#include "platform/files.h"
#include "platform/mapping.h"
#include "text/aligned_block.h"
#include "text/short_copy.h"

namespace splyx {

/// How line feeds reach the destination.
enum class line_ends {
  /// Every byte as it is.
  as_is,
  /// A line feed not preceded by a carriage return gets one, as Windows' text mode writes it;
  /// a carriage return and line feed pair stays as it is.
  crlf,
};

/// Collects the program's output and writes it to its destination in large blocks. Every
/// write is checked: a failure raises run_failure with "splyx: error writing NAME: ...".
/// Bytes from a view of a mapped input go to the destination straight from the view or from
/// the view's file.
class output_sink {
 public:
  /// Where the output goes, as a capture takes it away and gives it back.
  struct target {
    platform::file destination;
    std::string* memory = nullptr;
    bool drops = false;
    line_ends ends = line_ends::as_is;
    std::optional<platform::file_identity> identity;
    std::string name;
  };

  /// Sends the output to `destination`, which messages call `name`, from now on; what was
  /// collected so far goes first.
  void write_to(platform::file destination, line_ends ends, std::string name);
  /// Takes the output and drops it from now on (--check), after what was collected so far
  /// went to the target of now: every write is collected and handed over as for a file, and
  /// what is handed over reaches nothing, so that a run costs what it costs when it writes.
  /// A view's bytes are taken, and the view unmapped, with no write.
  void drop_all(line_ends ends, std::string name);
  /// Sends the output into `memory` instead of a file (for tests); returns the target it had,
  /// for restore().
  target capture_into(std::string& memory, line_ends ends = line_ends::as_is);
  /// Sends the output to `previous` again, after what was collected so far went to the
  /// target of now.
  void restore(target previous);

  /// Appends `text` to the output.
  void write(std::string_view text) {
    // Most writes of a scan are short pieces (the text between two directives, a macro's
    // text) that fit the buffer: copied here with a few loads, not a call.
    if (text.size() - 1 < short_piece && ends_ == line_ends::as_is &&
        text.size() <= capacity - used_) {
      copy_short(collecting_ + used_, text.data(), text.size());
      used_ += text.size();
      last_byte_ = text.back();
      return;
    }
    write_any(text);
  }
  /// Free space after what is collected, which a caller fills itself.
  struct room {
    char* start;
    char* end;
  };
  /// Whether the output is written byte for byte, so that room_for may be used.
  bool writes_as_is() const { return ends_ == line_ends::as_is; }
  /// Room for at least `size` bytes, at most capacity, after what is collected; what is
  /// collected is written out first when less is left. For a caller that writes many short
  /// pieces in a loop: its place in the room stays in a register, where each write() would
  /// load and store the sink's. Only while writes_as_is().
  room room_for(std::size_t size) {
    if (capacity - used_ < size) make_room();
    return {collecting_ + used_, collecting_ + capacity};
  }
  /// Takes what the caller wrote into the room that room_for gave, up to `filled`, as
  /// collected. Nothing else may be written between the two.
  void took_until(const char* filled) {
    const char* start = collecting_ + used_;
    if (filled == start) return;
    used_ += static_cast<std::size_t>(filled - start);
    last_byte_ = filled[-1];
  }
  /// Whether start_mapped may be used: the output goes to a file, byte for byte.
  bool takes_mapped() const { return memory_ == nullptr && ends_ == line_ends::as_is; }
  /// Whether the destination is a regular file, which the system can copy another file's
  /// bytes into (platform::mapped_view::copy_to).
  bool goes_to_regular_file() const { return memory_ == nullptr && destination_.is_regular(); }
  /// How write_mapped hands a view's bytes to the destination.
  enum class mapped_source {
    /// The system copies them from the view's file: for a regular file as the destination.
    file,
    /// A copier (platform::file_copier) copies them from the view's file while the caller
    /// goes on, where the platform has one: for a regular file as the destination. The
    /// caller takes the copies' end with finish_mapped, before anything else is written.
    file_alongside,
    /// The system writes them from the view's memory.
    memory,
  };
  /// Appends the first `size` bytes of `view`, a mapped input, after what was collected, by
  /// handing them to the destination from where `source` says, and unmaps the view. Returns
  /// false when the view's file could no longer give them (it shrank), part of them perhaps
  /// written.
  bool write_mapped(platform::mapped_view view, std::size_t size, mapped_source source);
  /// Waits until every stretch that write_mapped handed to a copier is in the destination.
  /// Returns false when a view's file could no longer give one (it shrank), as write_mapped
  /// does; a failed copy into the destination raises run_failure. Collected bytes that a
  /// copier writes are not waited for.
  bool finish_mapped() {
    if (!copier_ || copier_->taken() >= last_view_) return !std::exchange(source_shrank_, false);
    return finish_copies(last_view_);
  }
  /// Whether a copier copies or writes for the sink: one starts at the first view copied
  /// alongside, or once a regular file or a pipe took written_before_handing_over bytes, and
  /// ends at close().
  bool has_copier() const { return copier_.has_value(); }
  /// Writes out everything collected so far, and waits until it is written.
  void flush();
  /// Flushes, then closes the destination file and checks that closing lost nothing.
  void close();
  /// Takes the destination for a stand-in for the file `identity` names (a spool that will be
  /// copied into it), so that identity() gives that file's.
  void stand_for(const std::optional<platform::file_identity>& identity) { identity_ = identity; }
  /// The identity of the destination when it is a regular file, or of the file it stands for.
  const std::optional<platform::file_identity>& identity() const { return identity_; }

  /// How much is collected before it is written out.
  static constexpr std::size_t capacity = 128 * 1024;
  /// Into a regular file or a pipe, where the platform has copiers, the collected bytes go to
  /// a copier (platform::file_copier) once this many bytes were written by this process: the
  /// copier writes one block while the next is collected, in memory the two share. An output
  /// of a few blocks starts no copier for it.
  static constexpr std::size_t written_before_handing_over = 4 * capacity;
  /// How many blocks the memory shared with the copier holds, and how large they are: one is
  /// collected in, capacity at a time, while the copier writes the others. Larger than the
  /// buffer of this process, since each costs this process a request to the copier and a
  /// result, and waking it.
  static constexpr std::size_t handed_blocks = 3;
  static constexpr std::size_t handed_capacity = 4 * capacity;
  /// A run at least this long is written out at once rather than collected.
  static constexpr std::size_t direct_run = capacity / 2;

 private:
  void write_any(std::string_view text);
  void append(std::string_view bytes);
  void write_out(std::string_view bytes);
  void prepare_destination();
  void write_with_crlf(std::string_view text);
  [[noreturn]] void fail_writing(int error) const;
  void make_room();
  bool hands_over();
  char* handed_block() const;
  char* collected_from() const;
  std::string_view collected() const;
  void hand_over();
  bool start_copier();
  void end_copier();
  bool finish_copies(std::uint64_t through);
  bool take_copy_result();
  bool judge_copy(int error);

  aligned_block buffer_{capacity};
  // Where the next bytes are collected, capacity of them at most: buffer_, or a place in one
  // of the copier's blocks, after what that block collected before.
  char* collecting_ = buffer_.data();
  std::size_t used_ = 0;
  target take_target();

  platform::file destination_;
  std::string* memory_ = nullptr;
  // Whether what is handed over is dropped (drop_all).
  bool drops_ = false;
  line_ends ends_ = line_ends::as_is;
  // The last byte handed over, so that a pair split between two writes is still a pair.
  char last_byte_ = 0;
  // Whether the destination was made ready for large writes.
  bool widened_ = false;
  std::optional<platform::file_identity> identity_;
  // What copies a view's stretches alongside the caller (mapped_source::file_alongside),
  // started at the first, so that a run with no long stretch starts none.
  std::optional<platform::file_copier> copier_;
  bool copier_refused_ = false;
  // How many bytes this process wrote to a file, up to written_before_handing_over.
  std::size_t written_ = 0;
  // Which of the copier's blocks collects, and for each the number of the request that
  // writes it (platform::file_copier::posted), 0 for none.
  std::size_t handed_block_ = 0;
  std::uint64_t block_written_by_[handed_blocks] = {};
  // The number of the request of the last view handed to the copier.
  std::uint64_t last_view_ = 0;
  // Whether a copy failed and was told: the results of the copies after it are not.
  bool copy_failed_ = false;
  // A shrunk file that a copy found while the sink waited for it, before writing on its own,
  // for finish_mapped to tell.
  bool source_shrank_ = false;
  // What messages call the destination.
  std::string name_ = "standard output";
};

}  // namespace splyx
