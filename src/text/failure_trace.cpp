/*
 * Turns the places where a failure happened into the indented lines that give its details. While
 * text is read, reading_place records a byte offset, plus line and column when it counts lines.
 * For a place without a line, detail_lines has place_counter reopen the file and count up to the
 * offset. Places run from the failure outwards through its includers, and long lists lose their
 * middle.
 */
#include "text/failure_trace.h"

#include <algorithm>
#include <memory>

#include "platform/byte_vectors.h"
#include "text/byte_search.h"
#include "text/shown_text.h"

namespace splyx {

namespace {

// More lines of one kind than this are shown as their first and last few.
constexpr std::size_t most_lines_shown = 10;
constexpr std::size_t lines_kept_at_each_end = 5;

// Whether the line `index` of `count` lines of one kind is shown rather than elided.
bool is_shown(std::size_t index, std::size_t count) {
  // The subtraction cannot wrap, since count is above 10 by then. Of 12 lines, indexes 0 to 4 and
  // 7 to 11 are shown.
  return count <= most_lines_shown || index < lines_kept_at_each_end ||
         index >= count - lines_kept_at_each_end;
}

}  // namespace

std::optional<line_and_column> place_counter::count(const trace_place& place) {
  if (place.line) return line_and_column{*place.line, place.column.value_or(1)};
  auto file = platform::file::open_for_reading(place.path);
  // A file whose status differs from the recorded one may hold other text, where the offset would
  // give a wrong line.
  if (!file || file->status() != place.status) return std::nullopt;
  if (place.path != path_ || place.status != status_ || place.offset < offset_) {
    path_ = place.path;
    status_ = place.status;
    offset_ = 0;
    at_ = {};
  }
  if (offset_ > 0 && file->seek(offset_) != 0) return std::nullopt;
  constexpr std::size_t chunk = 64 * 1024;
  auto buffer = std::make_unique<char[]>(chunk);
  // Each read is capped at what is left before place.offset, so counting stops exactly there and a
  // later place in the same file can go on from it.
  while (offset_ < place.offset) {
    auto got =
        file->read(buffer.get(), static_cast<std::size_t>(std::min<std::int64_t>(
                                     place.offset - offset_, static_cast<std::int64_t>(chunk))));
    if (got.error != 0 || got.count == 0) {
      offset_ = -1;
      return std::nullopt;
    }
    std::string_view read(buffer.get(), got.count);
    at_.line += std::count(read.begin(), read.end(), '\n');
    std::size_t last = read.rfind('\n');
    // For "ab\ncd" the last line feed is at index 2 of 5 bytes, giving column 3, the one after
    // "cd"; without a line feed the column only grows.
    at_.column = last == std::string_view::npos
                     ? at_.column + static_cast<std::int64_t>(read.size())
                     : static_cast<std::int64_t>(read.size() - last);
    offset_ += static_cast<std::int64_t>(got.count);
  }
  return at_;
}

std::string place_text(const trace_place& place, place_counter& counter) {
  auto counted = counter.count(place);
  return counted ? place.path + ":" + std::to_string(counted->line) : place.path;
}

// The text must begin at offset_, which is not moved here: with offset_ 100 and "ab\ncd",
// line_start_ becomes 103.
void reading_place::note_lines(std::string_view scanned) {
  lines_before_ += count_line_feeds(scanned);
  std::size_t last = scanned.rfind('\n');
  if (last != std::string_view::npos) line_start_ = offset_ + static_cast<std::int64_t>(last) + 1;
}

std::int64_t reading_place::count_line_feeds(std::string_view text) {
  return static_cast<std::int64_t>(
      platform::run_with<count_of_kernel>(platform::widest_instruction_set(), text, '\n'));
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
    place.column = place.offset - line_start + 1;
  }
  return place;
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
      add(names[index]);
    } else if (index == lines_kept_at_each_end) {
      // Reached once, at index 5, so one line stands for the whole gap: 12 names give "... 2
      // more".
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
  place_counter counter;
  auto place = trace.places.begin();
  if (place != trace.places.end() && place->at_directive) {
    lines += "  at " + shown_text(place_text(*place, counter)) + "\n";
  }
  // The failure of a file itself (reading it) is told by the message; the files on the way
  // begin with its includer.
  if (place != trace.places.end()) ++place;
  const auto count = static_cast<std::size_t>(trace.places.end() - place);
  // Elided includers go in as empty strings to keep the count and the indexes, so that
  // elided_lines leaves out the same ones.
  std::vector<std::string> includers;
  // Only the lines shown are counted: each count may read a file up to the directive.
  for (std::size_t index = 0; index < count; ++index, ++place)
    includers.push_back(is_shown(index, count) ? place_text(*place, counter) : std::string());
  lines += elided_lines("  included from ", includers);
  return lines;
}

}  // namespace splyx
