/*
 * Turns the places noted while a failure unwinds into the detail lines of its message, and byte
 * offsets into lines and columns. A stream that cannot be read again has its line feeds counted as
 * the reader moves on. For other files, count_in_file reads the bytes again, and both
 * place_counter and reading_place::line_of remember the last place counted so that a later one
 * continues from there. If the file has changed or cannot be read, the result is no line at all
 * rather than a wrong one.
 */
#include "base/failure_trace.h"

#include <algorithm>
#include <memory>

#include "base/byte_search.h"
#include "base/shown_text.h"
#include "platform/byte_vectors.h"

namespace splyx {

namespace {

// More lines of one kind than this are shown as their first and last few.
constexpr std::size_t most_lines_shown = 10;
// Twice this must not exceed most_lines_shown: elided_lines subtracts it from an unsigned count
// that is only known to be above that limit.
constexpr std::size_t lines_kept_at_each_end = 5;

// Whether the line `index` of `count` lines of one kind is shown rather than elided.
bool is_shown(std::size_t index, std::size_t count) {
  // The first test also guards the last one: with fewer than five lines, the subtraction would
  // wrap around.
  return count <= most_lines_shown || index < lines_kept_at_each_end ||
         index >= count - lines_kept_at_each_end;
}

std::int64_t count_line_feeds(std::string_view text) {
  return static_cast<std::int64_t>(
      platform::run_with<count_of_kernel>(platform::widest_instruction_set(), text, '\n'));
}

}  // namespace

line_and_column line_and_column::after(std::string_view bytes) const {
  std::size_t last = bytes.rfind('\n');
  if (last == std::string_view::npos) {
    return {line, column + static_cast<std::int64_t>(bytes.size())};
  }
  // After "ab\ncd" the size is 5 and the last line feed is at 2, so the next byte is at column 3.
  return {line + count_line_feeds(bytes), static_cast<std::int64_t>(bytes.size() - last)};
}

std::optional<line_and_column> count_in_file(const std::string& path,
                                             const platform::file_status& status, std::int64_t from,
                                             line_and_column at, std::int64_t to) {
  if (from >= to) return at;
  auto file = platform::file::open_for_reading(path);
  // The status comes from the file just opened, so a file replaced under the same name is refused
  // before any byte is counted.
  if (!file || file->status() != status) return std::nullopt;
  if (from > 0 && file->seek(from) != 0) return std::nullopt;
  constexpr std::int64_t chunk = 64 * 1024;
  auto buffer = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(chunk));
  while (from < to) {
    auto got = file->read(buffer.get(), static_cast<std::size_t>(std::min(to - from, chunk)));
    // An end of file before `to` must stop here, since a count of zero would never advance `from`.
    if (got.error != 0 || got.count == 0) return std::nullopt;
    at = at.after(std::string_view(buffer.get(), got.count));
    from += static_cast<std::int64_t>(got.count);
  }
  return at;
}

std::optional<line_and_column> place_counter::count(const trace_place& place) {
  if (place.line) return line_and_column{*place.line, place.column.value_or(1)};
  // Counting only goes forward, so an earlier offset in the same file starts again at its
  // beginning.
  if (place.path != path_ || place.status != status_ || place.offset < offset_) {
    path_ = place.path;
    status_ = place.status;
    offset_ = 0;
    at_ = {};
  }
  std::optional<line_and_column> counted =
      count_in_file(place.path, place.status, offset_, at_, place.offset);
  if (!counted) {
    // Counted again from the start next time.
    path_.clear();
    return std::nullopt;
  }
  offset_ = place.offset;
  at_ = *counted;
  return at_;
}

std::string place_text(const trace_place& place, place_counter& counter) {
  auto counted = counter.count(place);
  return counted ? place.path + ":" + std::to_string(counted->line) : place.path;
}

// Must run before move_past advances offset_: with offset_ at 100 and the last line feed at index
// 4, the new line starts at 105.
void reading_place::note_lines(std::string_view scanned) {
  lines_before_ += count_line_feeds(scanned);
  std::size_t last = scanned.rfind('\n');
  if (last != std::string_view::npos) line_start_ = offset_ + static_cast<std::int64_t>(last) + 1;
}

trace_place reading_place::at_directive(std::string_view text, std::size_t position) const {
  // No directive spans a line feed, so any position within it gives its line.
  std::string_view before = text.substr(0, std::min(position, text.size()));
  trace_place place{std::string(path_), true,    offset_ + static_cast<std::int64_t>(before.size()),
                    std::nullopt,       status_, std::nullopt};
  if (counts_lines_) {
    place.line = lines_before_ + count_line_feeds(before) + 1;
    std::size_t last = before.rfind('\n');
    std::int64_t line_start = last == std::string_view::npos
                                  ? line_start_
                                  : offset_ + static_cast<std::int64_t>(last) + 1;
    // With offset_ at 100, the line begun at 90 and five bytes before the position, this is 105 -
    // 90 + 1 = 16.
    place.column = place.offset - line_start + 1;
  }
  return place;
}

std::optional<line_and_column> reading_place::line_of(std::string_view text,
                                                      std::size_t position) const {
  if (counts_lines_) {
    trace_place place = at_directive(text, position);
    return line_and_column{*place.line, *place.column};
  }
  std::size_t before = std::min(position, text.size());
  std::int64_t target = offset_ + static_cast<std::int64_t>(before);
  // The cached place can lie beyond the target when an earlier position is asked for; offset and
  // place are reset together because each describes the other.
  if (counted_offset_ > target) {
    counted_offset_ = 0;
    counted_at_ = {};
  }
  // Only bytes already passed are read from the file; the rest are still in `text`.
  if (counted_offset_ < offset_) {
    std::optional<line_and_column> counted =
        count_in_file(std::string(path_), status_, counted_offset_, counted_at_, offset_);
    if (!counted) return std::nullopt;
    counted_offset_ = offset_;
    counted_at_ = *counted;
  }
  // counted_offset_ now lies between offset_ and the target, so neither subtraction goes below
  // zero. With offset_ 100, counted_offset_ 110 and target 125, the 15 bytes from index 10 are
  // counted.
  std::size_t counted_in_text = static_cast<std::size_t>(counted_offset_ - offset_);
  counted_at_ = counted_at_.after(text.substr(counted_in_text, before - counted_in_text));
  counted_offset_ = target;
  return counted_at_;
}

trace_place reading_place::in_file() const {
  return {std::string(path_), false, offset_, std::nullopt, status_, std::nullopt};
}

std::string elided_lines(std::string_view prefix, const std::vector<std::string>& names) {
  std::string lines;
  auto add = [&](std::string_view name) {
    lines.append(prefix).append(shown_text(name)).push_back('\n');
  };
  const std::size_t count = names.size();
  for (std::size_t index = 0; index < count; ++index) {
    if (is_shown(index, count)) {
      // Twelve names give indexes 0 to 4, "... 2 more", then 7 to 11. Names in the gap are not
      // looked at.
      add(names[index]);
    } else if (index == lines_kept_at_each_end) {
      lines += "  ... " + std::to_string(count - 2 * lines_kept_at_each_end) + " more\n";
    }
  }
  return lines;
}

std::string detail_lines(const failure_trace& trace) {
  std::string lines;
  if (!trace.reason.empty()) lines += "  reason: " + shown_text(trace.reason) + "\n";
  lines += elided_lines("  also tried: ", trace.also_tried);
  if (!trace.hint.empty()) lines += "  hint: " + trace.hint + "\n";
  lines += elided_lines("  in macro ", trace.macros);
  // One counter serves every place below, so neighbouring places in the same file can share a
  // reading.
  place_counter counter;
  auto place = trace.places.begin();
  if (place != trace.places.end() && place->at_directive) {
    lines += "  at " + shown_text(place_text(*place, counter)) + "\n";
  }
  // The failure of a file itself (reading it) is told by the message; the files on the way
  // begin with its includer.
  if (place != trace.places.end()) ++place;
  const auto count = static_cast<std::size_t>(trace.places.end() - place);
  // Elided places keep an empty entry, so that elided_lines sees the same count and leaves out the
  // same indexes.
  std::vector<std::string> includers;
  // Only the lines shown are counted: each count may read a file up to the directive.
  for (std::size_t index = 0; index < count; ++index, ++place)
    includers.push_back(is_shown(index, count) ? place_text(*place, counter) : std::string());
  lines += elided_lines("  included from ", includers);
  return lines;
}

}  // namespace splyx
