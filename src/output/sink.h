// The buffered sink behind the program's output.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/aligned_block.h"
#include "base/short_copy.h"
#include "output/stage.h"
#include "platform/files.h"
#include "platform/mapping.h"

namespace splyx {

/// How line feeds reach the destination.
enum class line_ends {
  /// Every byte as it is.
  as_is,
  /// Through a crlf_stage, as Windows' text mode writes them.
  crlf,
};

/// Collects the program's output and writes it to its destination in large blocks, on the
/// caller's thread: nothing is queued, and every write is made and checked before the call
/// that asked for it returns. A failure raises run_failure with "splyx: error writing NAME:
/// ...". Bytes from a view of a mapped input go to the destination straight from the view or
/// from the view's file. The text passes through the sink's stages first, when it has any.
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

  output_sink() = default;
  output_sink(const output_sink&) = delete;
  output_sink& operator=(const output_sink&) = delete;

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
  /// Passes the text through `stage` before anything else (the source map), from now on
  /// until the stage is taken away with null. The stage must outlive its place.
  void put_first(output_stage* stage);

  /// Appends `text` to the output.
  void write(std::string_view text) {
    // Most writes of a scan are short pieces (the text between two directives, a macro's
    // text) that fit the buffer: copied here with a few loads, not a call.
    if (text.size() - 1 < short_piece && first_ == nullptr && text.size() <= capacity - used_) {
      copy_short(buffer_.data() + used_, text.data(), text.size());
      used_ += text.size();
      return;
    }
    write_any(text);
  }
  /// Appends `bytes`, which stand in no text but come from its byte at `at` (the date).
  void write_at(std::string_view bytes, const char* at) {
    if (first_ != nullptr) return first_->write_at(bytes, at);
    write(bytes);
  }

  // What the writers say of where their bytes come from; see output_stage.
  /// The writers go on from a text that begins at `start`, from `origin`.
  void enter_text(const text_origin& origin, const char* start) {
    if (first_ != nullptr) first_->enter_text(origin, start);
  }
  /// The text that began last ends.
  void leave_text() {
    if (first_ != nullptr) first_->leave_text();
  }
  /// The text of now goes on at `start` in memory.
  void move_text(const char* start) {
    if (first_ != nullptr) first_->move_text(start);
  }
  /// The bytes of the text of now up to `to` are passed without being written.
  void pass_text(const char* to) {
    if (first_ != nullptr) first_->pass_text(to);
  }
  /// The text of the macro `name` begins at `at` in the text of now.
  void note_definition(std::string_view name, const char* at) {
    if (first_ != nullptr) first_->note_definition(name, at);
  }
  /// The text is written byte for byte until end_verbatim (see output_stage::begin_verbatim).
  void begin_verbatim();
  /// The text that begin_verbatim began ends.
  void end_verbatim();

  /// Free space after what is collected, which a caller fills itself.
  struct room {
    char* start;
    char* end;
  };
  /// Whether the output goes into the buffer byte for byte, so that room_for may be used.
  bool writes_as_is() const { return first_ == nullptr; }
  /// Room for at least `size` bytes, at most capacity, after what is collected; what is
  /// collected is written out first when less is left. For a caller that writes many short
  /// pieces in a loop: its place in the room stays in a register, where each write() would
  /// load and store the sink's. Only while writes_as_is().
  room room_for(std::size_t size) {
    if (capacity - used_ < size) flush();
    return {buffer_.data() + used_, buffer_.data() + capacity};
  }
  /// Takes what the caller wrote into the room that room_for gave, up to `filled`, as
  /// collected. Nothing else may be written between the two.
  void keep_room_to(const char* filled) {
    used_ = static_cast<std::size_t>(filled - buffer_.data());
  }
  /// Whether write_mapped may be used: the output goes to a file, and every stage lets a
  /// view's bytes pass as they are.
  bool takes_mapped() const { return memory_ == nullptr && views_pass_; }
  /// Whether the destination is a regular file, which the system can copy another file's
  /// bytes into (platform::mapped_view::copy_to).
  bool goes_to_regular_file() const { return memory_ == nullptr && destination_.is_regular(); }
  /// How write_mapped hands a view's bytes to the destination.
  enum class mapped_source {
    /// The system copies them from the view's file: for a regular file as the destination.
    file,
    /// The system writes them from the view's memory.
    memory,
  };
  /// Appends the first `size` bytes of `view`, a mapped input of the text of now, after what
  /// was collected, by handing them to the destination from where `source` says, and unmaps
  /// the view. Returns false when the view's file could no longer give them (it shrank),
  /// part of them perhaps written.
  bool write_mapped(platform::mapped_view view, std::size_t size, mapped_source source);
  /// Writes out everything collected so far.
  void flush();
  /// Flushes, then closes the destination file and checks that closing lost nothing.
  void close();
  /// Whether a write into the destination failed, so that it lacks some of what it was given.
  bool failed_writing() const { return failed_writing_; }
  /// Takes the destination for a stand-in for the file `identity` names (a spool that will be
  /// copied into it), so that identity() gives that file's.
  void stand_for(const std::optional<platform::file_identity>& identity) { identity_ = identity; }
  /// The identity of the destination when it is a regular file, or of the file it stands for.
  const std::optional<platform::file_identity>& identity() const { return identity_; }

  /// How much is collected before it is written out.
  static constexpr std::size_t capacity = 128 * 1024;
  /// A run at least this long is written out at once rather than collected.
  static constexpr std::size_t direct_run = capacity / 2;

 private:
  friend class output_stage;
  void write_any(std::string_view text);
  // Takes `bytes` into the buffer, past every stage.
  void collect(std::string_view bytes);
  void write_out(std::string_view bytes);
  void prepare_destination();
  [[noreturn]] void fail_writing(int error);
  target take_target();
  // Links the stages in their order: the one put first, then the line ends.
  void link_stages();

  aligned_block buffer_{capacity};
  std::size_t used_ = 0;

  platform::file destination_;
  std::string* memory_ = nullptr;
  // Whether what is handed over is dropped (drop_all).
  bool drops_ = false;
  line_ends ends_ = line_ends::as_is;
  // Whether the destination was made ready for large writes.
  bool widened_ = false;
  std::optional<platform::file_identity> identity_;
  // The stages: the first one the text goes through (null for none), the one put first, and
  // the line ends; whether every one lets views pass.
  output_stage* first_ = nullptr;
  output_stage* put_first_ = nullptr;
  crlf_stage crlf_;
  bool views_pass_ = true;
  // What messages call the destination.
  std::string name_ = "standard output";
  bool failed_writing_ = false;
};

/// While it lives, the writers write from the text that begins at `start`, from `origin`
/// (see output_sink::enter_text); its end, by a return or a failure, ends that text.
class written_text {
 public:
  written_text(output_sink& output, const text_origin& origin, const char* start)
      : output_(output) {
    output_.enter_text(origin, start);
  }
  ~written_text() { output_.leave_text(); }
  written_text(const written_text&) = delete;
  written_text& operator=(const written_text&) = delete;

 private:
  output_sink& output_;
};

/// While it lives, the text of now is written byte for byte, through every stage (see
/// output_stage::begin_verbatim): for a text whose line feeds are no bytes of their own.
class verbatim_text {
 public:
  explicit verbatim_text(output_sink& output) : output_(output) { output_.begin_verbatim(); }
  ~verbatim_text() { output_.end_verbatim(); }
  verbatim_text(const verbatim_text&) = delete;
  verbatim_text& operator=(const verbatim_text&) = delete;

 private:
  output_sink& output_;
};

}  // namespace splyx
