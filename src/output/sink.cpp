#include "output/sink.h"

#include <cstring>
#include <utility>

#include "base/run_failure.h"
#include "platform/mapping.h"

namespace splyx {

void output_stage::pass_on(std::string_view bytes) {
  if (next_ != nullptr) return next_->write(bytes);
  sink_->collect(bytes);
}

void crlf_stage::write(std::string_view text) {
  if (text.empty()) return;
  char before = last_byte_;
  last_byte_ = text.back();
  if (verbatim_texts_ > 0) return pass_on(text);
  for (;;) {
    std::size_t line_feed = text.find('\n');
    if (line_feed == std::string_view::npos) break;
    if (line_feed > 0) before = text[line_feed - 1];
    pass_on(text.substr(0, line_feed));
    pass_on(before == '\r' ? std::string_view("\n") : std::string_view("\r\n"));
    before = '\n';
    text.remove_prefix(line_feed + 1);
  }
  pass_on(text);
}

void output_sink::write_to(platform::file destination, line_ends ends, std::string name) {
  flush();
  destination_ = std::move(destination);
  name_ = std::move(name);
  memory_ = nullptr;
  drops_ = false;
  ends_ = ends;
  identity_ = destination_.identity();
  widened_ = false;
  failed_writing_ = false;
  link_stages();
}

void output_sink::drop_all(line_ends ends, std::string name) {
  take_target();
  name_ = std::move(name);
  drops_ = true;
  ends_ = ends;
  link_stages();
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
  link_stages();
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
  link_stages();
}

void output_sink::put_first(output_stage* stage) {
  put_first_ = stage;
  link_stages();
}

void output_sink::link_stages() {
  output_stage* last = ends_ == line_ends::crlf ? &crlf_ : nullptr;
  crlf_.next_ = nullptr;
  crlf_.sink_ = this;
  first_ = last;
  if (put_first_ != nullptr) {
    put_first_->next_ = last;
    put_first_->sink_ = this;
    first_ = put_first_;
  }
  views_pass_ = true;
  for (output_stage* stage = first_; stage != nullptr; stage = stage->next_) {
    views_pass_ = views_pass_ && stage->passes_views();
  }
}

void output_sink::begin_verbatim() {
  for (output_stage* stage = first_; stage != nullptr; stage = stage->next_)
    stage->begin_verbatim();
}

void output_sink::end_verbatim() {
  for (output_stage* stage = first_; stage != nullptr; stage = stage->next_)
    stage->end_verbatim();
}

void output_sink::write_any(std::string_view text) {
  if (text.empty()) return;
  if (first_ != nullptr) return first_->write(text);
  collect(text);
}

void output_sink::collect(std::string_view text) {
  // A long run goes straight from the caller's memory, behind what is collected, even when
  // it would fit: copying it costs more than the one more write.
  if (text.size() >= direct_run) {
    flush();
    write_out(text);
    return;
  }
  if (text.size() > capacity - used_) flush();
  std::memcpy(buffer_.data() + used_, text.data(), text.size());
  used_ += text.size();
}

bool output_sink::write_mapped(platform::mapped_view view, std::size_t size, mapped_source source) {
  std::string_view bytes = view.bytes().substr(0, size);
  if (bytes.empty()) return true;
  if (first_ != nullptr) first_->follow_viewed(bytes);
  // The scan that found the stretch read all of it: a file that shrank under it is known.
  if (drops_) return true;
  view.leave_to_system();
  flush();
  prepare_destination();
  int error = source == mapped_source::memory ? destination_.write_all(bytes)
                                              : view.copy_to(destination_, size);
  if (error == 0) return true;
  // The write takes its bytes from the view: one that the system could not fill means the
  // view's file shrank, not that the output failed.
  if (platform::is_unreadable_source(error)) return false;
  fail_writing(error);
}

void output_sink::flush() {
  if (used_ == 0) return;
  std::string_view bytes(buffer_.data(), used_);
  used_ = 0;
  write_out(bytes);
}

void output_sink::close() {
  flush();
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
}

// Made once, at the first write: the destination's kind does not change.
void output_sink::prepare_destination() {
  // A pipe that holds a few of the output's blocks lets this process go on while its reader
  // catches up, rather than wait for it in the middle of every block.
  if (widened_) return;
  platform::widen_pipe(destination_);
  widened_ = true;
}

void output_sink::fail_writing(int error) {
  failed_writing_ = true;
  // The reader went away: there is no one to tell, as when the pipe signal ends the run.
  if (platform::is_closed_pipe(error)) throw run_failure("");
  throw run_failure("splyx: error writing " + name_ + ": " + platform::error_text(error) + "\n");
}

}  // namespace splyx
