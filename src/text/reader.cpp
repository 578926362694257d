#include "text/reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "text/run_failure.h"
#include "text/scanner.h"

namespace splyx {

namespace {

constexpr std::size_t block_size = 128 * 1024;
// Small files get a buffer of their own size, so that deep inclusion stays light.
constexpr std::size_t smallest_buffer = 64;
constexpr std::size_t first_read_size = 4096;

// The bytes read from one file and not yet scanned: data()[begin, end) of a block that
// grows when a single line does not fit.
class block_buffer {
 public:
  explicit block_buffer(std::size_t capacity)
      : bytes_(std::make_unique_for_overwrite<char[]>(capacity)), capacity_(capacity) {}

  std::string_view unscanned() const { return {bytes_.get() + begin_, end_ - begin_}; }
  /// The file offset of the first unscanned byte.
  std::int64_t unscanned_offset() const { return offset_ + static_cast<std::int64_t>(begin_); }
  void consume(std::size_t count) { begin_ += count; }
  /// Forgets everything unread and takes up again at `offset` of the file.
  void restart_at(std::int64_t offset) {
    begin_ = end_ = 0;
    offset_ = offset;
    // A file reopened after an inclusion is often left again after a line: the first reads
    // are small, and they grow while reading goes on uninterrupted.
    read_size_ = first_read_size;
  }

  /// Reads more of `input` behind the unscanned bytes; returns false at the end of the file.
  bool read_more(platform::file& input, std::string_view path) {
    make_room();
    auto result = input.read(bytes_.get() + end_, std::min(read_size_, capacity_ - end_));
    read_size_ = std::min(read_size_ * 2, block_size);
    if (result.error != 0) {
      throw run_failure("splyx: error reading " + std::string(path) + ": " +
                        platform::error_text(result.error) + "\n");
    }
    end_ += result.count;
    return result.count != 0;
  }

 private:
  void make_room() {
    if (begin_ == end_) restart_at(unscanned_offset());
    if (end_ < capacity_) return;
    if (begin_ > 0) {
      // Only the start of one line is left; move it to the front.
      std::memmove(bytes_.get(), bytes_.get() + begin_, end_ - begin_);
      offset_ += static_cast<std::int64_t>(begin_);
      end_ -= begin_;
      begin_ = 0;
      return;
    }
    std::size_t grown = capacity_ * 2;
    auto bigger = std::make_unique_for_overwrite<char[]>(grown);
    std::memcpy(bigger.get(), bytes_.get(), end_);
    bytes_ = std::move(bigger);
    capacity_ = grown;
  }

  std::unique_ptr<char[]> bytes_;
  std::size_t capacity_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::int64_t offset_ = 0;
  std::size_t read_size_ = first_read_size;
};

std::size_t first_capacity(const platform::file& input) {
  auto size = input.size();
  if (!size) return block_size;
  // One byte more than the file, so that the read that finds its end needs no growth.
  auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(*size, block_size - 1)) + 1;
  return std::max(wanted, smallest_buffer);
}

// The end of the line in which `position` stands: just after its line feed, or the end.
std::size_t line_end(std::string_view text, std::size_t position) {
  std::size_t line_feed = text.find('\n', std::min(position, text.size()));
  return line_feed == std::string_view::npos ? text.size() : line_feed + 1;
}

// Scans one piece. When an inclusion reopens the input, the rest of the line is scanned
// and the piece ends there; returns whether that happened.
bool scan_piece(input_file& file) {
  std::uint64_t generation = current_input.generation;
  bool reopened = false;
  text_piece& piece = file.piece;
  begin_text();
  while (scan_through_next_directive(file, piece.text, piece.scan_position)) {
    if (current_input.generation != generation) {
      generation = current_input.generation;
      reopened = true;
      piece.text = piece.text.substr(0, line_end(piece.text, piece.scan_position));
    }
  }
  return reopened;
}

}  // namespace

std::int64_t current_line_end(const input_file& file) {
  const text_piece& piece = file.piece;
  return piece.file_offset + static_cast<std::int64_t>(line_end(piece.text, piece.scan_position));
}

void process_file(input_file& file) {
  block_buffer buffer(first_capacity(current_input.file));
  buffer.restart_at(file.resume_offset);
  // How much of the unscanned bytes is known to hold no line feed.
  std::size_t searched = 0;
  bool at_end = false;
  for (;;) {
    std::string_view unscanned = buffer.unscanned();
    std::size_t last_line_feed = unscanned.substr(searched).rfind('\n');
    std::size_t piece_size;
    if (last_line_feed != std::string_view::npos) {
      piece_size = searched + last_line_feed + 1;
    } else if (at_end) {
      if (unscanned.empty()) return;
      piece_size = unscanned.size();
    } else {
      searched = unscanned.size();
      at_end = !buffer.read_more(current_input.file, file.path);
      continue;
    }
    file.piece = {unscanned.substr(0, piece_size), 0, buffer.unscanned_offset()};
    searched = 0;
    if (scan_piece(file)) {
      // The stream is a new one, positioned just after the piece: read on from there.
      buffer.restart_at(file.piece.file_offset + static_cast<std::int64_t>(file.piece.text.size()));
      at_end = false;
    } else {
      buffer.consume(piece_size);
    }
  }
}

}  // namespace splyx
