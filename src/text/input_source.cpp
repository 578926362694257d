#include "text/input_source.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

#include "text/reader.h"
#include "text/run_failure.h"

namespace splyx {

namespace {

[[noreturn]] void cannot_open(std::string_view path, int error) {
  throw run_failure("Unable to open file \"" + std::string(path) + "\".  splyx abandoned\n")
      .in_input()
      .because(error);
}

}  // namespace

input_source::input_source(std::string_view path)
    : path_(path),
      opened_(current_input.file.status()),
      mappable_(current_input.reopenable && opened_.regular) {}

std::size_t input_source::read(char* buffer, std::size_t size) {
  if (finished_) return 0;
  if (state_ == state::closed) reopen();
  if (state_ == state::set_aside) current_input = std::move(kept_);
  state_ = state::reading;
  auto result = current_input.file.read(buffer, size);
  if (result.error != 0) {
    throw run_failure("splyx: error reading " + std::string(path_) + ": " +
                      platform::error_text(result.error) + "\n")
        .in_input();
  }
  // A regular file that gave fewer bytes than asked for and stands where its end stood at
  // the open is at its end: the read that would say so is saved, and so is the reopen after
  // an inclusion, which would have nothing to read. (Its position is known without a call
  // when it was opened by name.)
  finished_ =
      result.count == 0 || (current_input.reopenable && opened_.regular && result.count < size &&
                            current_input.file.position() == opened_.size);
  return result.count;
}

std::optional<platform::mapped_view> input_source::map_ahead(std::size_t size,
                                                             std::size_t smallest) {
  if (finished_ || !mappable_) return std::nullopt;
  // Not past what the file held at the open: the rest, if it grew, is read as it comes. The
  // offset is known without asking the system while the file is closed.
  std::int64_t offset =
      state_ == state::closed ? resume_offset_ : current_input.file.position().value_or(-1);
  if (offset < 0 || opened_.size - offset < static_cast<std::int64_t>(smallest))
    return std::nullopt;
  if (state_ == state::closed) reopen();
  state_ = state::reading;
  std::int64_t end = offset + static_cast<std::int64_t>(size);
  if (end < opened_.size) {
    // A view that ends where a large page of the file's cache does lets the next one begin
    // on it, and be shown in such pages; when that would leave too little, it ends on the
    // next one.
    constexpr auto alignment = static_cast<std::int64_t>(platform::view_alignment);
    end = end / alignment * alignment;
    if (end - offset < static_cast<std::int64_t>(smallest)) end += alignment;
  }
  end = std::min(end, opened_.size);
  return platform::mapped_view::map(current_input.file, offset,
                                    static_cast<std::size_t>(end - offset));
}

void input_source::pass_over(std::size_t count) {
  auto offset = current_input.file.position();
  int error = offset ? current_input.file.seek(*offset + static_cast<std::int64_t>(count)) : EINVAL;
  if (error != 0) cannot_open(path_, error);
}

void input_source::fail_shrunk() const {
  throw run_failure("splyx: error reading " + std::string(path_) +
                    ": the file shrank while it was being read\n")
      .in_input();
}

void input_source::step_aside() {
  if (state_ != state::reading) return;
  std::optional<std::int64_t> offset;
  if (current_input.reopenable && opened_.regular) offset = current_input.file.position();
  if (offset) {
    resume_offset_ = *offset;
    state_ = state::closed;
    current_input = input_stream();
  } else {
    // A pipe cannot be reopened and positioned, nor standard input reopened by a name: it
    // stays open, and the reader keeps what it holds of it.
    kept_ = std::move(current_input);
    state_ = state::set_aside;
  }
}

void input_source::reopen() {
  if (!open_current_input(path_)) cannot_open(path_, errno);
  // Another process may have rewritten, truncated or replaced the file while the included
  // one was read: its bytes at the old offset would be another text's.
  if (current_input.file.status() != opened_) {
    throw run_failure("splyx: " + std::string(path_) + " changed while it was being read\n")
        .in_input();
  }
  if (int error = current_input.file.seek(resume_offset_); error != 0) cannot_open(path_, error);
}

void read_included_file(scan_context& context, std::span<const std::string> candidates) {
  if (context.source != nullptr) context.source->step_aside();
  // Why the first candidate, the one the message names, did not open.
  int first_error = ENOENT;
  std::size_t tried = 0;
  auto opens = [&](std::string_view path) {
    // A NUL would end the name early for the system and open another file.
    errno = ENOENT;
    bool opened = path.find('\0') == std::string_view::npos && open_current_input(path);
    if (!opened && tried++ == 0) first_error = errno;
    return opened;
  };
  auto path = std::find_if(candidates.begin(), candidates.end(), opens);
  if (path == candidates.end())
    cannot_open(candidates.empty() ? "" : candidates.front(), first_error);
  input_file included{*path};
  process_file(included, context.handlers);
  current_input = input_stream();
}

}  // namespace splyx
