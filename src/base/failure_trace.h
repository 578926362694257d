// Where a failure of the input happened: the detail lines below its message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace splyx {

/// One file on the way to a failure, as its reader noted it when the failure unwound through.
struct trace_place {
  /// The name under which the file was opened; "-" for standard input.
  std::string path;
  /// Whether the failure stands at one of the file's directives (or in an inclusion or macro
  /// it started); otherwise it is the file's own, such as an error reading it.
  bool at_directive = false;
  /// The directive's byte offset from the start of the file.
  std::int64_t offset = 0;
  /// The directive's line, when the reader counted lines as it went (a stream that cannot be
  /// opened again); otherwise it is counted from the file when the failure is reported.
  std::optional<std::int64_t> line;
  /// What the file was when it was opened: a file that has changed since has no line to tell.
  platform::file_status status;
  /// The directive's column, from 1 in bytes, when its line was counted as the file was read.
  std::optional<std::int64_t> column;
};

/// What a failure of the input gathers while it unwinds: why a file did not open, the macros
/// whose texts were being scanned and the files on the way, each innermost first.
struct failure_trace {
  /// Whether places and macros are gathered: only a failure that the input's text caused
  /// says where it happened, not one of writing the output.
  bool in_input = false;
  /// The system's words for why a file could not be opened; empty when that is not the cause.
  std::string reason;
  std::vector<std::string> macros;
  std::vector<trace_place> places;
  /// The other names tried for a file that did not open, in order: the include name joined
  /// to each search folder.
  std::vector<std::string> also_tried;
  /// What the name that did not open may have been meant as, in the program's own words
  /// (names in it shown as shown_text shows them); empty when nothing is known.
  std::string hint;

  /// Notes that the failure unwound through the scan of the text of the macro `name`.
  void add_macro(std::string_view name) {
    if (in_input) macros.emplace_back(name);
  }
  /// Notes a file on the way, when places are gathered.
  void add_place(trace_place place) {
    if (in_input) places.push_back(std::move(place));
  }
};

/// A place in a file as a message shows it: its line and its column, both from 1, the column
/// in bytes.
struct line_and_column {
  std::int64_t line = 1;
  std::int64_t column = 1;
  /// The place of the byte after `bytes`, which begin here.
  line_and_column after(std::string_view bytes) const;
  friend bool operator==(const line_and_column&, const line_and_column&) = default;
};

/// The place of the byte at `to` in the file `path`, counted on from `at`, the place of the byte
/// at `from`, by reading the file from there; nothing when it cannot be read or is no longer
/// `status`.
std::optional<line_and_column> count_in_file(const std::string& path,
                                             const platform::file_status& status, std::int64_t from,
                                             line_and_column at, std::int64_t to);

/// Follows where the reader of one file stands, so that a failure can tell the line of a
/// directive. Only a stream that cannot be opened again (a pipe, standard input) has its line
/// feeds counted as it is read; a file that can is read again when a failure needs the line.
class reading_place {
 public:
  /// For the file opened under the name `path`, which was `status` at the open, from where
  /// its reading begins. `counts_lines` for a stream that cannot be read again (a pipe,
  /// standard input), whose lines are then counted from where its reading begins; a file
  /// that can be read again has just been opened by its name, so its reading begins at its
  /// start (its position is not asked for: that would cost a system call for every
  /// inclusion).
  reading_place(std::string_view path, const platform::file_status& status, bool counts_lines)
      : path_(path), status_(status), counts_lines_(counts_lines) {}

  /// Notes that the reader is done with `scanned`, the next bytes of the file.
  void move_past(std::string_view scanned) {
    if (counts_lines_) note_lines(scanned);
    offset_ += static_cast<std::int64_t>(scanned.size());
  }
  /// The place of the directive that `position` stands in, in `text`, the bytes after those
  /// passed.
  trace_place at_directive(std::string_view text, std::size_t position) const;
  /// The place of a failure of the file itself.
  trace_place in_file() const;
  /// The line and column of the directive that `position` stands in, in `text`, the bytes
  /// after those passed: as the reader counted them, or else counted on from the last place
  /// asked for in the file, through `text` and, for the bytes passed since, by reading the file
  /// again. Nothing when the file cannot be read again or has changed. Many places asked for
  /// in one file, in order, cost one count of the file.
  std::optional<line_and_column> line_of(std::string_view text, std::size_t position) const;

 private:
  // Counts the line feeds of `scanned`, which begins at offset_, and notes where the last line
  // begins.
  void note_lines(std::string_view scanned);

  std::string_view path_;
  platform::file_status status_;
  bool counts_lines_;
  std::int64_t offset_ = 0;
  std::int64_t lines_before_ = 0;
  // The offset at which the line of offset_ begins, when lines are counted.
  std::int64_t line_start_ = 0;
  // The last place that line_of counted, when the reader does not count lines.
  mutable std::int64_t counted_offset_ = 0;
  mutable line_and_column counted_at_;
};

/// Counts the lines and columns of places, by reading their files again, from the last place
/// it counted when the next one is further on in the same file: the warnings of a run cost
/// one reading of each file, however many there are.
class place_counter {
 public:
  /// The line and column of the byte at `place.offset`, or nothing when the file cannot be
  /// read again or is not the file it was. A place that its reader counted is taken as it is.
  std::optional<line_and_column> count(const trace_place& place);

 private:
  // The last place counted in a file read again.
  std::string path_;
  platform::file_status status_;
  std::int64_t offset_ = -1;
  line_and_column at_;
};

/// The lines of `names` as detail lines `prefix` + name, each name as shown_text shows it:
/// all of them when there are at most ten, else the first five, "  ... N more" and the last
/// five.
std::string elided_lines(std::string_view prefix, const std::vector<std::string>& names);

/// The detail lines of `trace`, each beginning with two spaces and ending with a line feed:
/// the reason, the other names tried, the hint, the macros, where the failing directive stands and
/// the inclusions on the way, every name and the reason as shown_text shows them. Lines the reader
/// did not count are counted by reading the files again.
std::string detail_lines(const failure_trace& trace);

/// The place of `place` as a message names it, "FILE:LINE" or FILE alone when its line is not
/// known, the name as it stands: the caller shows it.
std::string place_text(const trace_place& place, place_counter& counter);

}  // namespace splyx
