#include "text/reader.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/aligned_block.h"
#include "base/failure_trace.h"
#include "base/run_failure.h"
#include "keywords/directive_search.h"
#include "keywords/near_miss.h"
#include "platform/mapping.h"
#include "text/copy_plan.h"
#include "text/input_stack.h"
#include "text/scan_context.h"
#include "text/scan_messages.h"
#include "text/scanner.h"

namespace splyx {

namespace {

// Small files get a buffer of their own size, so that deep inclusion stays light.
constexpr std::size_t smallest_buffer = 64;
// Below this a held-over directive is scanned again after every read; above it only once it
// has twice as many bytes to go on, so that a definition spanning many reads of a pipe is
// searched a few times, not once for each read.
constexpr std::size_t rescan_at_every_read = 4096;
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
// The byte order marks of UTF-16, little and big endian.
constexpr std::string_view utf16_marks[] = {"\xFF\xFE", "\xFE\xFF"};
// A regular file is looked at through views this large, as long as its text runs without a
// keyword: such a stretch goes to the output straight from the view. A stretch shorter than
// the smallest run is read into the block and scanned instead, and the next few blocks are
// read without a look through a view.
constexpr std::size_t view_size = platform::view_alignment;
constexpr std::size_t smallest_viewed_run = 32 * 1024;
constexpr int blocks_read_after_short_run = 4;

// The bytes read from one file and not yet scanned: data()[begin, end) of a block. The
// block grows only when what is held over fills it.
class block_buffer {
 public:
  explicit block_buffer(std::size_t capacity)
      : bytes_(capacity), capacity_(capacity), first_capacity_(capacity) {}

  std::string_view unscanned() const { return {bytes_.data() + begin_, end_ - begin_}; }
  bool empty() const { return begin_ == end_; }
  void consume(std::size_t count) { begin_ += count; }

  /// Reads more of `source` behind the unscanned bytes; returns false at the end of the file.
  bool read_more(input_stack& source) {
    make_room();
    std::size_t count = source.read(bytes_.data() + end_, capacity_ - end_);
    end_ += count;
    return count != 0;
  }

 private:
  void allocate(std::size_t capacity) {
    bytes_ = aligned_block(capacity);
    capacity_ = capacity;
  }

  void make_room() {
    if (begin_ == end_) {
      begin_ = end_ = 0;
      // What a long definition made the block grow to is given back once it is scanned.
      if (capacity_ > first_capacity_) allocate(first_capacity_);
      return;
    }
    if (end_ < capacity_) return;
    std::size_t held = end_ - begin_;
    if (begin_ > 0) {
      // Only a directive that the end of the block cut off is left: move it to the front.
      std::memmove(bytes_.data(), bytes_.data() + begin_, held);
    } else {
      aligned_block bigger(capacity_ * 2);
      std::memcpy(bigger.data(), bytes_.data(), held);
      bytes_ = std::move(bigger);
      capacity_ *= 2;
    }
    begin_ = 0;
    end_ = held;
  }

  aligned_block bytes_;
  std::size_t capacity_;
  std::size_t first_capacity_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

std::size_t first_capacity(const input_stack& input, std::size_t block_size) {
  auto size = input.size();
  if (!size) return block_size;
  // One byte more than the file, so that the read that finds its end needs no growth.
  auto wanted = static_cast<std::size_t>(
                    std::min<std::int64_t>(*size, static_cast<std::int64_t>(block_size) - 1)) +
                1;
  return std::max(wanted, std::min(smallest_buffer, block_size));
}

// How many bytes at the start of a file tell whether it is text: a NUL byte among them makes it
// something else (a compressed file and a program have one in their headers), whose near
// misses are no slips. A count of its own, so that where the reader's blocks end never shows.
constexpr std::size_t bytes_that_tell_text = 8192;

// Tells `context` whether its file is text, from `bytes`, its first bytes, where the run warns
// and this was not told yet (`told`). Returns false, telling nothing, while `bytes` are fewer
// than bytes_that_tell_text and the file goes on (`at_end` false): more must be read first.
bool tell_whether_text(scan_context& context, std::string_view bytes, bool at_end, bool& told) {
  if (told) return true;
  if (context.run.messages.warns()) {
    if (bytes.size() < bytes_that_tell_text && !at_end) return false;
    std::size_t telling = std::min(bytes.size(), bytes_that_tell_text);
    context.is_text = std::memchr(bytes.data(), '\0', telling) == nullptr;
  }
  told = true;
  return true;
}

// How many bytes at the start of `bytes`, the text that stands next in the input of
// `context`, a scan would write as they stand before it meets a keyword, or, where it warns,
// a near miss, or what the end of the bytes cuts off of either. Keywords begin with "%": the
// library's byte search, faster than the keyword search, passes the text before the first.
std::size_t plain_run_in_view(const scan_context& context, std::string_view bytes) {
  const void* percent = std::memchr(bytes.data(), '%', bytes.size());
  if (percent == nullptr) return bytes.size();
  auto first = static_cast<std::size_t>(static_cast<const char*>(percent) - bytes.data());
  if (!context.run.messages.warns() || !context.is_text)
    return first + plain_prefix(bytes.substr(first), true);
  char before = first > 0 ? bytes[first - 1] : context.byte_before;
  return first + prefix_before_near_miss(bytes.substr(first), {before, true});
}

// Writes the keyword-free text that stands next in the input of `context` straight from a view
// of it, when there is a long enough stretch of it, and passes `place`, the place of the
// context, over it. Returns whether it wrote anything. The view is unmapped before it returns.
// Where `told_whether_text` is false, the view is the first look at the file's text, and
// tells it, or is left for the blocks when it is too short to.
bool write_viewed_text(scan_context& context, const copy_plan& plan, reading_place& place,
                       bool& told_whether_text) {
  run_state& run = context.run;
  input_stack& source = run.current_input;
  try {
    std::optional<platform::mapped_view> view = source.map_ahead(view_size, smallest_viewed_run);
    if (!view) return false;
    std::string_view bytes = view->bytes();
    if (!tell_whether_text(context, bytes, false, told_whether_text)) return false;
    // A keyword or a near miss that the end of the view cuts off is left for the block to
    // complete; the end of the file is found by reading, as the file may have grown. The
    // block's scan warns of a near miss, which the view stops before.
    std::size_t plain = plain_run_in_view(context, bytes);
    if (view->faulted()) source.fail_shrunk();
    if (plain < smallest_viewed_run) return false;
    source.skip_viewed(plain);
    place.move_past(bytes.substr(0, plain));
    context.byte_before = bytes[plain - 1];
    auto from = plan.plain == copy_plan::plain_source::views_copied_from_file
                    ? output_sink::mapped_source::file
                    : output_sink::mapped_source::memory;
    if (!run.output_stream.write_mapped(std::move(*view), plain, from)) source.fail_shrunk();
    return true;
  } catch (run_failure& failure) {
    failure.trace.add_place(place.in_file());
    throw;
  }
}

// The reader of one file: its block, where it stands, and the scan of its text.
class file_reader {
 public:
  file_reader(run_state& run, input_file& file, const handler_table& handlers,
              const scan_context* includer)
      : source_(run.current_input),
        output_(run.output_stream),
        buffer_(first_capacity(source_, run.settings.block_size)),
        context_(run, file, handlers),
        place_(source_.start_place()),
        plan_(plan_copy(source_, output_)),
        drop_byte_order_mark_(run.settings.strip_byte_order_marks && !file.keeps_byte_order_mark) {
    context_.outer = includer;
    context_.place = &place_;
  }

  /// Reads, scans and hands over the file's text to its end.
  void run() {
    for (;;) {
      if (write_view()) continue;
      bool at_end = read_block();
      if (!start_seen_ && !look_at_start(at_end)) continue;
      if (!tell_whether_text(context_, buffer_.unscanned(), at_end, told_whether_text_)) continue;
      if (drop_byte_order_mark_ && !take_byte_order_mark(at_end)) continue;
      std::string_view text = buffer_.unscanned();
      if (!at_end && held_over_ >= rescan_at_every_read && text.size() < 2 * held_over_) continue;
      if (text.empty()) {
        if (at_end) return;
        continue;
      }
      std::size_t scanned = scan(text, at_end);
      if (at_end) return;
      held_over_ = context_.needs_more ? text.size() - scanned : 0;
    }
  }

 private:
  // Writes the text that stands next from a view, where the plan and the text allow it.
  bool write_view() {
    if (!plan_.uses_views() || !buffer_.empty() || !start_seen_ || drop_byte_order_mark_) {
      return false;
    }
    if (blocks_before_view_ > 0) {
      --blocks_before_view_;
      return false;
    }
    if (write_viewed_text(context_, plan_, place_, told_whether_text_)) return true;
    blocks_before_view_ = blocks_read_after_short_run;
    return false;
  }

  // Reads more of the file into the block; returns whether the file ended.
  bool read_block() {
    try {
      return !buffer_.read_more(source_) || source_.finished();
    } catch (run_failure& failure) {
      failure.trace.add_place(place_.in_file());
      throw;
    }
  }

  // Looks at the start of the file in its first block. A text that begins with a UTF-16 byte
  // order mark is written byte for byte, since its line feeds are no bytes of their own; its
  // directives, which would stand only by chance in its bytes, are not read, as a warning
  // says. Returns false while a pipe has given one byte alone.
  bool look_at_start(bool at_end) {
    std::string_view text = buffer_.unscanned();
    if (!at_end && text.size() < 2) return false;
    start_seen_ = true;
    if (!text.starts_with(utf16_marks[0]) && !text.starts_with(utf16_marks[1])) return true;
    verbatim_.emplace(output_);
    if (context_.run.settings.warns_of_utf16) {
      warn(context_, text, 0,
           std::string(context_.file.path) + " is UTF-16 text; directives in it are not read");
    }
    return true;
  }

  // Drops a byte order mark at the start of the file; returns false while a pipe has given
  // only a part of one, so that more must be read before deciding.
  bool take_byte_order_mark(bool at_end) {
    std::string_view text = buffer_.unscanned();
    if (!at_end && text.size() < byte_order_mark.size() && byte_order_mark.starts_with(text)) {
      return false;
    }
    drop_byte_order_mark_ = false;
    if (text.starts_with(byte_order_mark)) {
      buffer_.consume(byte_order_mark.size());
      place_.move_past(text.substr(0, byte_order_mark.size()));
      context_.byte_before = byte_order_mark.back();
      output_.move_text(text.data());
      output_.pass_text(text.data() + byte_order_mark.size());
    }
    return true;
  }

  // Scans `text`, the unscanned bytes of the block, and consumes what the scan took; returns
  // how much that was.
  std::size_t scan(std::string_view text, bool at_end) {
    context_.more_may_follow = !at_end;
    context_.needs_more = false;
    std::size_t position = 0;
    output_.move_text(text.data());
    try {
      scan_text(context_, text, position);
    } catch (run_failure& failure) {
      // The scan notes where a directive that fails begins.
      bool noted = context_.text.data() == text.data() && context_.directive <= text.size();
      failure.trace.add_place(place_.at_directive(text, noted ? context_.directive : position));
      throw;
    }
    place_.move_past(text.substr(0, position));
    if (position > 0) context_.byte_before = text[position - 1];
    // What the handlers took without writing (a definition) is passed before the block moves.
    output_.pass_text(text.data() + position);
    buffer_.consume(position);
    return position;
  }

  input_stack& source_;
  output_sink& output_;
  block_buffer buffer_;
  scan_context context_;
  reading_place place_;
  const copy_plan plan_;
  bool drop_byte_order_mark_;
  // Whether look_at_start saw the file's first bytes, and what it decided.
  bool start_seen_ = false;
  std::optional<verbatim_text> verbatim_;
  // Whether the context was told if the file is text.
  bool told_whether_text_ = false;
  // How much was held over when the last scan stopped at a cut-off directive.
  std::size_t held_over_ = 0;
  int blocks_before_view_ = 0;
};

}  // namespace

void process_file(run_state& run, input_file& file, const handler_table& handlers,
                  const scan_context* includer) {
  file_reader reader(run, file, handlers, includer);
  written_text from_file(run.output_stream, file_text_origin(file, includer), nullptr);
  reader.run();
}

}  // namespace splyx
