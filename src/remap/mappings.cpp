/*
 * Decodes the "mappings" text into one flat list of segments and answers lookups on it.
 * mapping_table::decode cuts the text at "," and ";", reads the values of a piece through a
 * segment_reader and adds them to running totals, since the format stores differences. When a line
 * ends, its segments are sorted by column and the start of the next is noted in line_starts_.
 * line() slices the list by those starts, and covering() does a binary search in the slice, which
 * relies on that sorting.
 */
#include "remap/mappings.h"

#include <algorithm>
#include <array>

namespace splyx::remap {

namespace {

// The value of each Base64 character, or -1.
constexpr std::array<std::int8_t, 256> base64_values = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    // Indexed as unsigned, because a plain char may be negative.
    values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  }
  return values;
}();

// Values beyond 32 bits with their sign are no columns or indices that a map can mean.
constexpr std::int64_t largest_value = (std::int64_t{1} << 32) - 1;

// Reads the values of a single segment from left to right. It keeps the line and the segment
// number so that an error raised midway can name its place.
class segment_reader {
 public:
  segment_reader(std::string_view text, std::size_t line, std::size_t segment)
      : text_(text), line_(line), segment_(segment) {}

  bool done() const { return position_ == text_.size(); }

  // One Base64 VLQ value: five bits a character, lowest first, the sixth bit saying that
  // another follows; the lowest bit of the whole is the sign.
  std::int64_t next() {
    std::int64_t magnitude = 0;
    int shift = 0;
    for (;;) {
      if (done()) fail("a value cut off at the end of a segment (truncated VLQ)");
      char c = text_[position_++];
      int digit = base64_values[static_cast<unsigned char>(c)];
      if (digit < 0) fail(std::string("\"") + c + "\" is not a Base64 character");
      // Seven digits pass, at shifts 0 to 30; an eighth would be at 35. Stopping here keeps an
      // endless run of continuation digits from shifting past the width of the integer.
      if (shift > 32) fail("a value too large for a column, a line or an index");
      magnitude |= static_cast<std::int64_t>(digit & 0x1F) << shift;
      shift += 5;
      if ((digit & 0x20) == 0) break;
    }
    std::int64_t value = magnitude >> 1;
    // Seven digits carry 35 bits, 34 of them magnitude, so a value can still exceed the limit of
    // 32.
    if (value > largest_value) fail("a value too large for a column, a line or an index");
    // "D" is 3, binary 11: magnitude 1 with the sign set, so -1.
    return (magnitude & 1) != 0 ? -value : value;
  }

  [[noreturn]] void fail(std::string what) const { throw mappings_error{what, line_, segment_}; }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
  std::size_t line_;
  std::size_t segment_;
};

// The fields that carry over from one segment to the next (the column only within a line).
struct running_fields {
  std::int64_t column = 0;
  std::int64_t source = 0;
  std::int64_t source_line = 0;
  std::int64_t source_column = 0;
  std::int64_t name = 0;
};

// Moves the running total and returns it. `limit` is the first value refused, so with no sources
// even index 0 fails.
std::int64_t add(std::int64_t& field, std::int64_t delta, std::int64_t limit, const char* what,
                 const segment_reader& reader) {
  field += delta;
  if (field < 0) reader.fail(std::string("a negative ") + what);
  if (field >= limit) reader.fail(std::string("the ") + what + " is out of range");
  return field;
}

// The segments of a line, from `begin` to the end, in the order of their columns, as lookups
// need them; a stable sort keeps the order of those at the same column.
void sort_by_column(std::vector<segment>& segments, std::size_t begin) {
  std::stable_sort(segments.begin() + static_cast<std::ptrdiff_t>(begin), segments.end(),
                   [](const segment& a, const segment& b) { return a.column < b.column; });
}

}  // namespace

mapping_table mapping_table::decode(std::string_view mappings, std::size_t sources,
                                    std::size_t names) {
  mapping_table table;
  running_fields fields;
  constexpr std::int64_t unbounded = largest_value + 1;
  std::size_t line = 0;
  std::size_t line_begin = 0;
  // `<=` lets the loop visit the empty piece after a final separator, which is how "AAAA," is
  // caught as an empty segment.
  for (std::size_t start = 0; start <= mappings.size();) {
    std::size_t end = mappings.find_first_of(",;", start);
    if (end == std::string_view::npos) end = mappings.size();
    std::size_t index = table.segments_.size() - table.line_starts_.back();
    std::string_view text = mappings.substr(start, end - start);
    if (!text.empty()) {
      segment_reader reader(text, line, index);
      segment found;
      found.column = add(fields.column, reader.next(), unbounded, "generated column", reader);
      if (!reader.done()) {
        found.source = add(fields.source, reader.next(), static_cast<std::int64_t>(sources),
                           "source index", reader);
        // Asked before the next read, which would otherwise report a cut-off value instead of the
        // wrong number of fields.
        if (reader.done()) reader.fail("a segment of 2 fields (1, 4 or 5 are allowed)");
        found.source_line =
            add(fields.source_line, reader.next(), unbounded, "source line", reader);
        if (reader.done()) reader.fail("a segment of 3 fields (1, 4 or 5 are allowed)");
        found.source_column =
            add(fields.source_column, reader.next(), unbounded, "source column", reader);
        if (!reader.done()) {
          found.name = add(fields.name, reader.next(), static_cast<std::int64_t>(names),
                           "name index", reader);
          if (!reader.done()) reader.fail("a segment of more than 5 fields");
        }
      }
      table.segments_.push_back(found);
    } else if ((end < mappings.size() && mappings[end] == ',') ||
               (start > 0 && mappings[start - 1] == ',')) {
      throw mappings_error{"an empty segment", line, index};
    }
    if (end < mappings.size() && mappings[end] == ';') {
      // Sorting waits for the end of the line, as a negative difference may put a later segment
      // further left. The totals live in `fields`, so reordering does not disturb them.
      sort_by_column(table.segments_, line_begin);
      table.line_starts_.push_back(table.segments_.size());
      line_begin = table.segments_.size();
      fields.column = 0;
      ++line;
    }
    start = end + 1;
  }
  // No ";" closes the last line, so it is closed here. The extra entry makes line_count() one more
  // than the number of semicolons, and 1 for an empty text.
  sort_by_column(table.segments_, line_begin);
  table.line_starts_.push_back(table.segments_.size());
  return table;
}

std::span<const segment> mapping_table::line(std::size_t line) const {
  if (line >= line_count()) return {};
  return std::span<const segment>(segments_).subspan(line_starts_[line],
                                                     line_starts_[line + 1] - line_starts_[line]);
}

const segment* mapping_table::covering(std::size_t line, std::int64_t column) const {
  std::span<const segment> segments = this->line(line);
  // Finds the first segment beyond `column`; the one before it covers. With segments at 1 and 10,
  // column 9 gives the one at 1. Of several at the same column, the last written wins.
  auto after = std::upper_bound(segments.begin(), segments.end(), column,
                                [](std::int64_t c, const segment& s) { return c < s.column; });
  if (after == segments.begin()) return nullptr;
  return &*(after - 1);
}

}  // namespace splyx::remap
