#include "text/output.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "platform/mapping.h"
#include "text/run_failure.h"

namespace splyx {

void output_sink::write_to(platform::file destination, line_ends ends, std::string name) {
  flush();
  destination_ = std::move(destination);
  name_ = std::move(name);
  memory_ = nullptr;
  drops_ = false;
  ends_ = ends;
  identity_ = destination_.identity();
  widened_ = false;
}

void output_sink::drop_all(line_ends ends, std::string name) {
  take_target();
  name_ = std::move(name);
  drops_ = true;
  ends_ = ends;
}

output_sink::target output_sink::take_target() {
  flush();
  return {std::move(destination_),
          std::exchange(memory_, nullptr),
          std::exchange(drops_, false),
          ends_,
          std::exchange(identity_, std::nullopt),
          name_};
}

output_sink::target output_sink::capture_into(std::string& memory, line_ends ends) {
  target previous = take_target();
  memory_ = &memory;
  ends_ = ends;
  return previous;
}

void output_sink::restore(target previous) {
  take_target();
  destination_ = std::move(previous.destination);
  widened_ = false;
  memory_ = previous.memory;
  drops_ = previous.drops;
  ends_ = previous.ends;
  identity_ = previous.identity;
  name_ = std::move(previous.name);
}

void output_sink::write_any(std::string_view text) {
  if (text.empty()) return;
  if (ends_ == line_ends::crlf) {
    write_with_crlf(text);
  } else {
    append(text);
  }
  last_byte_ = text.back();
}

void output_sink::append(std::string_view text) {
  // A long run goes straight from the caller's memory, behind what is collected, even when
  // it would fit: copying it costs more than the one more write. Where a copier writes what
  // is collected, the copy costs this process less than the write, and the run is collected.
  if (text.size() >= direct_run && !hands_over()) {
    flush();
    write_out(text);
    return;
  }
  while (text.size() > capacity - used_) {
    std::size_t part = capacity - used_;
    std::memcpy(collecting_ + used_, text.data(), part);
    used_ = capacity;
    text.remove_prefix(part);
    make_room();
  }
  std::memcpy(collecting_ + used_, text.data(), text.size());
  used_ += text.size();
}

void output_sink::make_room() {
  if (used_ == 0) return;
  if (!hands_over()) {
    flush();
    return;
  }
  // Collected on in the same block while it has room for a whole buffer.
  char* end = collecting_ + used_;
  if (end + capacity <= handed_block() + handed_capacity) {
    collecting_ = end;
    used_ = 0;
    return;
  }
  hand_over();
}

char* output_sink::handed_block() const {
  return copier_->shared_memory() + handed_block_ * handed_capacity;
}

char* output_sink::collected_from() const {
  return copier_ ? handed_block() : collecting_;
}

std::string_view output_sink::collected() const {
  const char* start = collected_from();
  return {start, static_cast<std::size_t>(collecting_ + used_ - start)};
}

bool output_sink::hands_over() {
  if (memory_ != nullptr || drops_ || !(destination_.is_regular() || destination_.is_pipe())) {
    return false;
  }
  if (!copier_ && written_ < written_before_handing_over) return false;
  return start_copier();
}

// Hands what is collected to the copier, and collects in its next block once the copier has
// written what that block held.
void output_sink::hand_over() {
  prepare_destination();
  if (int error = copier_->post_write(collected(), destination_); error != 0) {
    copy_failed_ = true;
    fail_writing(error);
  }
  block_written_by_[handed_block_] = copier_->posted();
  handed_block_ = (handed_block_ + 1) % handed_blocks;
  collecting_ = handed_block();
  used_ = 0;
  // A shrunk file that a copy found meanwhile is told by finish_mapped, as by flush().
  while (copier_->taken() < block_written_by_[handed_block_]) {
    if (!take_copy_result()) source_shrank_ = true;
  }
}

bool output_sink::write_mapped(platform::mapped_view view, std::size_t size, mapped_source source) {
  std::string_view bytes = view.bytes().substr(0, size);
  if (bytes.empty()) return true;
  // The scan that found the stretch read all of it: a file that shrank under it is known.
  if (drops_) {
    last_byte_ = bytes.back();
    return true;
  }
  last_byte_ = bytes.back();
  view.leave_to_system();
  // Unmapped on this thread alone, and copied by this thread or by a process of its own. A
  // thread of writing that wrote from the view ran the process on a second processor, and
  // each unmapping then made the system interrupt that processor to flush the view's
  // addresses, which on a loaded machine whose processors wait their turn cost milliseconds
  // a view; a process shares no addresses.
  int error;
  if (source == mapped_source::file_alongside && start_copier()) {
    // What was collected goes first, written by the copier too.
    if (!collected().empty()) hand_over();
    // A copy or two may wait behind the one being made: enough to keep the copier busy while
    // the caller scans the next view, and the first failure is told a view or two later.
    constexpr std::size_t copies_ahead = 2;
    if (copier_->pending() >= copies_ahead && !take_copy_result()) return false;
    error = copier_->post(view, size, destination_);
    if (error == 0) last_view_ = copier_->posted();
  } else {
    flush();
    prepare_destination();
    error = source == mapped_source::memory ? destination_.write_all(bytes)
                                            : view.copy_to(destination_, size);
  }
  return judge_copy(error);
}

bool output_sink::judge_copy(int error) {
  if (error == 0) return true;
  copy_failed_ = true;
  // The write takes its bytes from the view: one that the system could not fill means the
  // view's file shrank, not that the output failed.
  if (platform::is_unreadable_source(error)) return false;
  fail_writing(error);
}

bool output_sink::start_copier() {
  if (copier_) return true;
  // Where none can be started, the copies are made here, as where the platform has none.
  if (copier_refused_) return false;
  if (auto started = platform::file_copier::start(handed_blocks * handed_capacity)) {
    copier_.emplace(std::move(*started));
    // Collected from now on in the copier's blocks, which it can write.
    handed_block_ = 0;
    std::fill(std::begin(block_written_by_), std::end(block_written_by_), 0);
    last_view_ = 0;
    std::memcpy(copier_->shared_memory(), collecting_, used_);
    collecting_ = copier_->shared_memory();
  }
  copier_refused_ = !copier_;
  return copier_.has_value();
}

// Once everything collected is written, or when closing failed and what is left is written
// nowhere: collected in this process's buffer again, as the copier's memory goes with it.
void output_sink::end_copier() {
  collecting_ = buffer_.data();
  used_ = 0;
  copier_.reset();
  copy_failed_ = false;
}

bool output_sink::take_copy_result() {
  int error = copier_->take_result();
  // After a failure that was told, the copier makes nothing more, and says so.
  if (copy_failed_) return true;
  return judge_copy(error);
}

bool output_sink::finish_copies(std::uint64_t through) {
  bool whole = true;
  while (copier_->taken() < through) {
    whole = take_copy_result() && whole;
  }
  return !std::exchange(source_shrank_, false) && whole;
}

void output_sink::write_with_crlf(std::string_view text) {
  char before = last_byte_;
  for (;;) {
    std::size_t line_feed = text.find('\n');
    if (line_feed == std::string_view::npos) break;
    if (line_feed > 0) before = text[line_feed - 1];
    append(text.substr(0, line_feed));
    append(before == '\r' ? std::string_view("\n") : std::string_view("\r\n"));
    before = '\n';
    text.remove_prefix(line_feed + 1);
  }
  append(text);
}

void output_sink::flush() {
  // What is collected goes behind everything that a copier still copies or writes.
  if (copier_ && copier_->pending() > 0 && !finish_copies(copier_->posted())) {
    source_shrank_ = true;
  }
  std::string_view bytes = collected();
  if (bytes.empty()) return;
  collecting_ = collected_from();
  used_ = 0;
  write_out(bytes);
}

void output_sink::close() {
  // The copies that a failed run left asked for end before the destination closes, and a
  // failed one is told; the copier ends even when something here fails, so that nothing
  // writes into the destination once it is closed.
  try {
    flush();
  } catch (...) {
    end_copier();
    throw;
  }
  end_copier();
  // A closed sink stands for no file: a later file that the system gives the same identity
  // is no output.
  identity_.reset();
  if (int error = destination_.close(); error != 0) {
    fail_writing(error);
  }
}

void output_sink::write_out(std::string_view bytes) {
  if (drops_) return;
  if (memory_ != nullptr) {
    memory_->append(bytes);
    return;
  }
  prepare_destination();
  if (int error = destination_.write_all(bytes); error != 0) fail_writing(error);
  written_ = std::min(written_ + bytes.size(), written_before_handing_over);
}

// Made once, at the first write: the destination's kind does not change.
void output_sink::prepare_destination() {
  // A pipe that holds a few of the output's blocks lets this process go on while its reader
  // catches up, rather than wait for it in the middle of every block.
  if (widened_) return;
  platform::widen_pipe(destination_);
  widened_ = true;
}

void output_sink::fail_writing(int error) const {
  // The reader went away: there is no one to tell, as when the pipe signal ends the run. A
  // copier's write that met it ends the run by that signal, as this process's own would have.
  if (platform::is_closed_pipe(error)) {
    platform::signal_closed_pipe();
    throw run_failure("");
  }
  throw run_failure("splyx: error writing " + name_ + ": " + platform::error_text(error) + "\n");
}

}  // namespace splyx
