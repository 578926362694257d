// The source map of a run's output: where each of its bytes came from, in the standard format
// of source maps (version 3), written as it is made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "output/stage.h"
#include "output/text_origin.h"

namespace splyx {

/// Counts the columns of a line as the decoders of source maps count them: in UTF-16 code
/// units of the line read as UTF-8, one for each byte that is not part of well-formed UTF-8.
/// A character may come in pieces: what is not decided yet is carried to the next.
class utf16_column {
 public:
  /// Counts `bytes`, which hold no line feed.
  void add(std::string_view bytes);
  /// The units counted, with the bytes of a character not yet complete each counted as one
  /// (as they count when nothing completes it).
  std::int64_t units() const { return units_ + pending_; }
  /// Begins a new line.
  void reset() { *this = {}; }
  /// Whether `other` is within a character as this is: the same bytes then count alike.
  bool counts_as(const utf16_column& other) const {
    return pending_ == other.pending_ &&
           (pending_ == 0 ||
            (needed_ == other.needed_ && low_ == other.low_ && high_ == other.high_));
  }
  /// Counts the bytes that `other`, which counted as this does (counts_as()), counted since
  /// it had `before` units, without reading them again.
  void add_counted(const utf16_column& other, std::int64_t before) {
    std::int64_t after = units() + other.units() - before;
    *this = other;
    units_ = after - pending_;
  }

 private:
  void add_byte(unsigned char byte);
  std::int64_t units_ = 0;
  // The bytes of an unfinished character: how many came, how many it needs in all, the
  // bounds of its second byte.
  int pending_ = 0;
  int needed_ = 0;
  unsigned char low_ = 0x80;
  unsigned char high_ = 0xBF;
};

/// Follows the origin of a text as a scan passes through it: its bytes in order, the line
/// feeds among them moving it to the start of the next line.
class source_cursor {
 public:
  /// For a text whose first byte, at `start` in memory, comes from `origin`.
  source_cursor(source_origin origin, const char* start)
      : origin_(origin), at_(start), base_column_(origin.column) {}
  /// The origin of the byte at `to`, passing over the bytes from the last one asked for.
  const source_origin& advance_to(const char* to);
  /// The same text goes on at `start` in memory, where the next byte passed is.
  void move_to(const char* start) { at_ = start; }
  /// The origin of the last byte asked for.
  const source_origin& origin() const { return origin_; }

 private:
  source_origin origin_;
  const char* at_;
  // The column of the line's first byte passed: the text may begin within a line.
  std::int64_t base_column_;
  utf16_column column_;
};

/// How a line marker writes a source's name.
enum class marked_name {
  /// Byte for byte.
  as_is,
  /// As the characters of a C string: `"` and `\` after a backslash, a line feed as `\n`,
  /// other control bytes in octal, so that a C compiler reads the name back whole.
  c_string,
};

/// The stage of a run that writes a source map or marks lines: follows where each byte of
/// the output came from, as the writers say it (the texts they write from, the date's
/// directive, the views they pass on), and passes the bytes on. Writes the source map of the
/// output into a sink as the output is written, and, when asked, a line before each output
/// line that is not where the markers before it put it (--line-markers, mark_lines).
/// The mappings are written as they are made; only the names of the sources and of the
/// chains are held to the end.
class source_map_writer final : public output_stage {
 public:
  /// For the output which messages call `file` (its name as the user wrote it; nothing for
  /// standard output), writing the map into `sink`, or no map with none. The map names its
  /// sources from `sources_folder`, the absolute name of the folder it stands in, as its
  /// readers resolve them; with none, by the names they opened under.
  source_map_writer(output_sink* sink, std::optional<std::string_view> file,
                    std::optional<std::string> sources_folder = std::nullopt);

  /// The index of the file opened under `path` among the sources.
  std::int32_t source_of(std::string_view path);
  /// The index of the chain `words` among the names.
  std::int32_t name_of(std::string_view words);
  /// The words of the name `index`.
  const std::string& name(std::int32_t index) const {
    return *names_[static_cast<std::size_t>(index)];
  }
  /// Where the text of the macro `name` comes from; no source for one the command line
  /// defined.
  source_origin definition_of(std::string_view name) const;

  // The stage: a byte written from a text comes from where the cursor of that text finds it.
  void write(std::string_view bytes) override;
  void write_at(std::string_view bytes, const char* at) override;
  void follow_viewed(std::string_view bytes) override;
  /// A marker may have to stand among a view's lines.
  bool passes_views() const override { return !marked_; }
  void enter_text(const text_origin& origin, const char* start) override;
  void leave_text() override;
  void move_text(const char* start) override;
  void pass_text(const char* to) override;
  void note_definition(std::string_view name, const char* at) override;

  /// The output goes on after `bytes`, the next of what the file it is appended to already
  /// holds (in order, in pieces of any size, before anything is written): they map to
  /// nothing, and no marker stands among them, nor on a line that they begin.
  void follow_existing(std::string_view bytes);

  /// Writes the rest of the map: the sources and the names.
  void finish();

  /// Writes, before each output line whose first byte does not come from where a reader of
  /// the markers takes that line to come from (the line of the last marker, counted on by the
  /// lines since), `format` with "%F" standing for the source's path (written as `names`
  /// says), "%L" for its line and "%%" for "%", and a line feed. The first line with a source
  /// is always marked; a line whose first byte has none cannot be, and the line after it then
  /// is. The map counts the markers as lines of no source.
  void mark_lines(std::string format, marked_name names);

 private:
  // Follows `bytes`, a copy of text from `at` on (a byte after a line feed comes from the
  // start of the next line), and passes them on when `writes`.
  void follow(const source_origin& at, std::string_view bytes, bool writes);
  // Writes `bytes`, which all come from `at` (the date), and passes them on.
  void stamped(const source_origin& at, std::string_view bytes);
  // The origin of the byte at `at` of the text written from now, passing the cursor over the
  // bytes before it; one of no source when no text is written from.
  source_origin origin_at(const char* at);
  // Writes a segment at the output's place of now for `origin`.
  void segment(const source_origin& origin);
  // The output's line of now gets its first byte, from `origin`: marked when it is not where
  // the last marker and the lines since put it.
  void start_line(const source_origin& origin);
  // The marker of a line whose first byte comes from `origin`, with its line feed.
  std::string marker_of(const source_origin& origin) const;
  // Hands what the mappings hold so far to the sink, when it holds enough.
  void hand_over();
  // The output goes on to a new line.
  void next_line();

  output_sink* sink_;
  std::optional<std::string> sources_folder_;
  // The texts written from, the one of now last.
  std::vector<source_cursor> texts_;
  std::string pending_;
  // Whether lines are marked, and what a marker says.
  bool marked_ = false;
  std::string marker_format_;
  marked_name marked_names_ = marked_name::as_is;
  // The source and line of the last marker, and the output's line after it: a reader of the
  // markers counts on from there. No source before the first marker.
  std::int32_t marked_source_ = -1;
  std::int64_t marked_line_ = 0;
  std::int64_t marked_output_line_ = 0;
  std::int64_t output_line_ = 0;
  utf16_column output_column_;
  bool line_has_segment_ = false;
  // Where the next byte comes from when it goes on from the last segment's text; whether it
  // can (not after the date).
  source_origin next_;
  bool continues_ = false;
  // The source's columns since the last segment, counted over the source's own bytes: where
  // a directive stood between the pieces of a broken character, the output's columns count
  // them otherwise, and the pieces that follow must not seem to come from elsewhere.
  std::int64_t segment_column_ = 0;
  utf16_column source_column_;
  // The fields of the last segment, from which the next is written as differences.
  std::int64_t last_column_ = 0;
  std::int32_t last_source_ = 0;
  std::int64_t last_line_ = 0;
  std::int64_t last_source_column_ = 0;
  std::int32_t last_name_ = 0;
  // Each name once, as a key of its index; in order of their indexes, the keys themselves.
  std::unordered_map<std::string, std::int32_t> source_index_;
  std::vector<const std::string*> sources_;
  std::unordered_map<std::string, std::int32_t> name_index_;
  std::vector<const std::string*> names_;
  std::unordered_map<std::string, source_origin> definitions_;
};

}  // namespace splyx
