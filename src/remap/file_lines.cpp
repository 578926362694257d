/*
 * Finds the lines of a file in one pass, then reads single lines by seeking to them. index() fills
 * `starts_` so that line n runs from entry n up to entry n + 1, and line() takes both its bounds
 * check and its sizes from that. The view that line() returns points into `cached_line_`, so a
 * later call for another line can invalidate it.
 */
#include "remap/file_lines.h"

#include <string_view>

#include "platform/files.h"

namespace splyx::remap {

namespace {

constexpr std::size_t chunk_size = 64 * 1024;

}  // namespace

std::optional<file_lines> file_lines::index(std::string path) {
  std::optional<platform::file> opened = platform::file::open_for_reading(path);
  if (!opened || !opened->is_regular()) return std::nullopt;
  file_lines lines(std::move(path));
  lines.starts_.push_back(0);
  std::string chunk(chunk_size, '\0');
  std::int64_t offset = 0;
  for (;;) {
    platform::read_result read = opened->read(chunk.data(), chunk.size());
    if (read.error != 0) return std::nullopt;
    if (read.count == 0) break;
    std::string_view bytes(chunk.data(), read.count);
    for (std::size_t at = bytes.find('\n'); at != std::string_view::npos;
         at = bytes.find('\n', at + 1)) {
      // Offsets count from the file's start, not the chunk's. For "a", a line feed and "bc" the
      // entries become 0, 2 and, after the loop, 4.
      lines.starts_.push_back(offset + static_cast<std::int64_t>(at) + 1);
    }
    offset += static_cast<std::int64_t>(read.count);
  }
  // The text after the last line feed is a line when there is any.
  if (lines.starts_.back() != offset) lines.starts_.push_back(offset);
  return lines;
}

std::optional<std::string_view> file_lines::line(std::size_t number) {
  if (number + 1 >= starts_.size()) return std::nullopt;
  if (cached_number_ == number) return cached_line_;
  // Cleared before the text is overwritten, so that a failed read can't leave the old number
  // paired with partial text.
  cached_number_.reset();
  std::optional<platform::file> opened = platform::file::open_for_reading(path_);
  if (!opened || opened->seek(starts_[number]) != 0) return std::nullopt;
  std::size_t size = static_cast<std::size_t>(starts_[number + 1] - starts_[number]);
  cached_line_.assign(size, '\0');
  std::size_t done = 0;
  while (done < size) {
    platform::read_result read = opened->read(cached_line_.data() + done, size - done);
    if (read.error != 0 || read.count == 0) return std::nullopt;
    done += read.count;
  }
  if (cached_line_.ends_with('\n')) cached_line_.pop_back();
  cached_number_ = number;
  return cached_line_;
}

}  // namespace splyx::remap
