#include "text/input_stack.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

namespace splyx {

run_failure unable_to_open_included(std::string_view path, int error) {
  return run_failure("Unable to open file \"" + std::string(path) + "\".  splyx abandoned\n")
      .in_input()
      .because(error);
}

void refuse_output_as_input(std::string_view path) {
  throw run_failure("splyx: " + std::string(path) + ": input file is output file\n",
                    run_failure::cause::input_is_output)
      .in_input();
}

void refuse_if_output(const output_sink& output, const platform::file& opened,
                      std::string_view path) {
  // Only an output that is a regular file has an identity: an input can be the output only
  // then, and only then is the input's own identity asked for.
  const auto& identity = output.identity();
  if (identity && opened.is(*identity)) refuse_output_as_input(path);
}

int input_stack::open(std::string_view path, input_origin origin, std::string* opened_name) {
  std::string noted;
  if (opened_name == nullptr && record_.recording()) opened_name = &noted;
  auto [opened, error] = opener_.open_for_reading(std::string(path), opened_name);
  if (!opened) return error;
  push(std::move(*opened), path, true);
  if (opened_name != nullptr) record_.note(*opened_name, origin);
  return 0;
}

void input_stack::open_standard_input() {
  push(platform::file::standard_input(), "-", false);
}

void input_stack::push(platform::file opened, std::string_view path, bool by_name) {
  refuse_if_output(output_, opened, path);
  if (other_output_ != nullptr) refuse_if_output(*other_output_, opened, path);
  input file;
  file.path = path;
  file.opened = opened.status();
  file.file = std::move(opened);
  file.reopenable = by_name && file.opened.regular;
  files_.push_back(std::move(file));
}

void input_stack::close() {
  files_.pop_back();
}

input_stack::inclusion::~inclusion() {
  while (stack_.depth() > depth_)
    stack_.close();
}

input_stack::inclusion input_stack::step_aside() {
  // A text scanned with no file under it (a macro's text given by a caller) has nothing to
  // give up.
  if (files_.empty()) return inclusion(*this);
  input& file = top();
  if (file.now == state::reading) {
    std::optional<std::int64_t> offset;
    if (file.reopenable) offset = file.file.position();
    if (offset) {
      // The identity of an open file stays what it is; once the file is closed, its name may
      // stand for another. Asked for only here, where it is needed.
      if (!file.identity_noted) {
        file.identity = file.file.identity();
        file.identity_noted = true;
      }
      file.resume_offset = *offset;
      file.now = state::closed;
      file.file = platform::file();
    } else {
      // A pipe cannot be reopened and positioned, nor standard input reopened by a name: it
      // stays open, and the reader keeps what it holds of it.
      file.now = state::set_aside;
    }
  }
  return inclusion(*this);
}

// Makes `file`, the top, ready to be read on after an inclusion.
void input_stack::resume(input& file) {
  if (file.now == state::closed) reopen(file);
  file.now = state::reading;
}

void input_stack::reopen(input& file) {
  auto [opened, error] = opener_.open_for_reading(std::string(file.path), nullptr);
  if (!opened) throw unable_to_open_included(file.path, error);
  refuse_if_output(output_, *opened, file.path);
  // Another process may have rewritten, truncated or replaced the file while the included
  // one was read: its bytes at the old offset would be another text's.
  // The identity, which on Windows costs a query of the volume, only for a file whose status
  // has not told the change already.
  if (opened->status() != file.opened || opened->identity() != file.identity) {
    throw run_failure("splyx: " + std::string(file.path) + " changed while it was being read\n")
        .in_input();
  }
  if (int error = opened->seek(file.resume_offset); error != 0) {
    throw unable_to_open_included(file.path, error);
  }
  file.file = std::move(*opened);
}

std::size_t input_stack::read(char* buffer, std::size_t size) {
  input& file = top();
  if (file.finished) return 0;
  resume(file);
  auto result = file.file.read(buffer, size);
  if (result.error != 0) {
    throw run_failure("splyx: error reading " + std::string(file.path) + ": " +
                      platform::error_text(result.error) + "\n")
        .in_input();
  }
  // A regular file that gave fewer bytes than asked for and stands where its end stood at
  // the open is at its end: the read that would say so is saved, and so is the reopen after
  // an inclusion, which would have nothing to read. (Its position is known without a call
  // when it was opened by name.)
  file.finished = result.count == 0 || (file.reopenable && result.count < size &&
                                        file.file.position() == file.opened.size);
  return result.count;
}

std::optional<std::int64_t> input_stack::size() const {
  const input& file = top();
  if (!file.opened.regular) return std::nullopt;
  return file.opened.size;
}

reading_place input_stack::start_place() const {
  const input& file = top();
  // Only what the stack closes can be read again to count its lines.
  return reading_place(file.path, file.opened, !file.reopenable);
}

std::optional<platform::mapped_view> input_stack::map_ahead(std::size_t size,
                                                            std::size_t smallest) {
  input& file = top();
  if (file.finished || !viewable()) return std::nullopt;
  // Not past what the file held at the open: the rest, if it grew, is read as it comes. The
  // offset is known without asking the system while the file is closed.
  std::int64_t offset =
      file.now == state::closed ? file.resume_offset : file.file.position().value_or(-1);
  std::int64_t held = file.opened.size;
  if (offset < 0 || held - offset < static_cast<std::int64_t>(smallest)) return std::nullopt;
  resume(file);
  std::int64_t end = offset + static_cast<std::int64_t>(size);
  if (end < held) {
    // A view that ends where a large page of the file's cache does lets the next one begin
    // on it, and be shown in such pages; when that would leave too little, it ends on the
    // next one.
    constexpr auto alignment = static_cast<std::int64_t>(platform::view_alignment);
    end = end / alignment * alignment;
    if (end - offset < static_cast<std::int64_t>(smallest)) end += alignment;
  }
  end = std::min(end, held);
  return platform::mapped_view::map(file.file, offset, static_cast<std::size_t>(end - offset));
}

void input_stack::skip_viewed(std::size_t count) {
  input& file = top();
  auto offset = file.file.position();
  int error = offset ? file.file.seek(*offset + static_cast<std::int64_t>(count)) : EINVAL;
  if (error != 0) throw unable_to_open_included(file.path, error);
}

void input_stack::fail_shrunk() const {
  throw run_failure("splyx: error reading " + std::string(top().path) +
                    ": the file shrank while it was being read\n")
      .in_input();
}

}  // namespace splyx
