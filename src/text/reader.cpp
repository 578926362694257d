#include "text/reader.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/mapping.h"
#include "text/aligned_block.h"
#include "text/copy_plan.h"
#include "text/failure_trace.h"
#include "text/input_stack.h"
#include "text/near_miss.h"
#include "text/run_failure.h"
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
  explicit block_buffer(std::size_t capacity) : first_capacity_(capacity) { allocate(capacity); }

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

  aligned_block bytes_{0};
  std::size_t capacity_ = 0;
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

// Writes the keyword-free text that stands next in the input of `context` straight from a view
// of it, when there is a long enough stretch of it, and passes `place`, the place of the
// context, over it. Returns whether it wrote anything. The view is unmapped before it returns.
bool write_viewed_text(const scan_context& context, const copy_plan& plan, reading_place& place) {
  run_state& run = context.run;
  input_stack& source = run.current_input;
  // A marker may have to stand among the lines of a view: marked text is read in blocks.
  if (run.source_map && run.source_map->marks_lines()) return false;
  try {
    std::optional<platform::mapped_view> view = source.map_ahead(view_size, smallest_viewed_run);
    if (!view) return false;
    std::string_view bytes = view->bytes();
    // A keyword that the end of the view cuts off is left for the block to complete; the end
    // of the file is found by reading, as the file may have grown. Keywords begin with "%":
    // the library's byte search, faster than the keyword search, passes the text before the
    // first one.
    const void* percent = std::memchr(bytes.data(), '%', bytes.size());
    std::size_t plain = bytes.size();
    if (percent != nullptr) {
      auto first = static_cast<std::size_t>(static_cast<const char*>(percent) - bytes.data());
      plain = first + plain_prefix(bytes.substr(first), true);
    }
    if (run.messages.warns()) {
      // A near miss that the end of the view cuts off is left for the block, as a keyword is.
      if (plain == bytes.size()) plain = start_of_cut_near_miss(bytes, 0);
      if (plain >= smallest_viewed_run) warn_of_near_misses(context, bytes, 0, plain);
    }
    if (view->faulted()) source.fail_shrunk();
    if (plain < smallest_viewed_run) return false;
    source.pass_over(plain);
    if (context.cursor != nullptr) {
      context.cursor->move_to(bytes.data());
      run.source_map->passed_on(context.cursor->advance_to(bytes.data()), bytes.substr(0, plain));
      context.cursor->advance_to(bytes.data() + plain);
    }
    place.pass(bytes.substr(0, plain));
    auto from = output_sink::mapped_source::memory;
    if (plan.plain == copy_plan::plain_text::views_copied_from_file) {
      from = output_sink::mapped_source::file;
    } else if (plan.plain == copy_plan::plain_text::views_copied_alongside) {
      from = output_sink::mapped_source::file_alongside;
    }
    if (!run.output_stream.write_mapped(std::move(*view), plain, from)) source.fail_shrunk();
    return true;
  } catch (run_failure& failure) {
    failure.trace.add_place(place.in_file());
    throw;
  }
}

}  // namespace

void process_file(run_state& run, input_file& file, const handler_table& handlers,
                  const scan_context* includer) {
  input_stack& source = run.current_input;
  block_buffer buffer(first_capacity(source, run.settings.block_size));
  scan_context context{run, file, handlers};
  reading_place place = source.start_place();
  context.outer = includer;
  context.place = &place;
  // Where the text comes from, for the source map: the file, from its start.
  std::optional<source_cursor> cursor;
  if (run.source_map) {
    cursor.emplace(source_origin{run.source_map->source_of(file.opened_as.empty() ? file.path
                                                                                  : file.opened_as),
                                 0, 0, map_chain(includer, "")},
                   nullptr);
    context.cursor = &*cursor;
  }
  bool drop_byte_order_mark = run.settings.strip_byte_order_marks && !file.keeps_byte_order_mark;
  // How much was held over when the last scan stopped at a cut-off directive.
  std::size_t held_over = 0;
  const copy_plan plan = plan_copy(source, run.output_stream);
  int blocks_before_view = 0;
  for (;;) {
    if (plan.uses_views() && buffer.empty() && !drop_byte_order_mark) {
      if (blocks_before_view > 0) {
        --blocks_before_view;
      } else if (write_viewed_text(context, plan, place)) {
        continue;
      } else {
        blocks_before_view = blocks_read_after_short_run;
      }
    }
    bool at_end = false;
    try {
      // The copies of the views end before the block, whose scan may write, include or end
      // the file: a shrunk file is then told with its own name and place.
      if (!run.output_stream.finish_mapped()) source.fail_shrunk();
      at_end = !buffer.read_more(source) || source.finished();
    } catch (run_failure& failure) {
      failure.trace.add_place(place.in_file());
      throw;
    }
    std::string_view text = buffer.unscanned();
    if (drop_byte_order_mark) {
      // A pipe may give the mark in pieces.
      if (!at_end && text.size() < byte_order_mark.size() && byte_order_mark.starts_with(text)) {
        continue;
      }
      drop_byte_order_mark = false;
      if (text.starts_with(byte_order_mark)) {
        buffer.consume(byte_order_mark.size());
        place.pass(text.substr(0, byte_order_mark.size()));
        if (cursor) {
          cursor->move_to(text.data());
          cursor->advance_to(text.data() + byte_order_mark.size());
        }
        text = buffer.unscanned();
      }
    }
    if (!at_end && held_over >= rescan_at_every_read && text.size() < 2 * held_over) continue;
    if (text.empty()) {
      if (at_end) return;
      continue;
    }
    context.more_may_follow = !at_end;
    context.needs_more = false;
    std::size_t position = 0;
    if (cursor) cursor->move_to(text.data());
    try {
      scan_text(context, text, position);
    } catch (run_failure& failure) {
      // The scan notes where a directive that fails begins.
      bool noted = context.text.data() == text.data() && context.directive <= text.size();
      failure.trace.add_place(place.at_directive(text, noted ? context.directive : position));
      throw;
    }
    place.pass(text.substr(0, position));
    // What the handlers took without writing (a definition) is passed before the block moves.
    if (cursor) cursor->advance_to(text.data() + position);
    buffer.consume(position);
    if (at_end) return;
    held_over = context.needs_more ? text.size() - position : 0;
  }
}

}  // namespace splyx
