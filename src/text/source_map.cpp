/*
 * Builds a version 3 source map in JSON alongside the output it describes. Places in the source
 * come from a cursor that moves forward through the input, with columns counted in UTF-16 code
 * units. The writer's constructor opens the JSON, copied and stamped text append segments to one
 * pending buffer, which goes to the sink whenever it grows large, and finish() closes the JSON
 * with the tables that the segments index. Segments hold differences from earlier ones, so calls
 * must come in output order, with finish() last.
 */
#include "text/source_map.h"

#include <cstring>

#include "text/json_text.h"

namespace splyx {

namespace {

constexpr char base64_digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Appends `value` to `text` as a Base64 VLQ: the sign in the lowest bit, five bits a digit,
// the lowest first, each digit but the last with its sixth bit set.
void append_vlq(std::string& text, std::int64_t value) {
  // The sign moves to the lowest bit: -1 becomes 3, written "D"; 16 becomes 32, written "gB". Zero
  // still takes one digit, "A".
  auto bits = value < 0 ? (static_cast<std::uint64_t>(-value) << 1) | 1
                        : static_cast<std::uint64_t>(value) << 1;
  do {
    unsigned digit = bits & 31;
    bits >>= 5;
    if (bits != 0) digit |= 32;
    text += base64_digits[digit];
  } while (bits != 0);
}

// The mappings are handed to the sink in pieces of this size.
constexpr std::size_t pending_size = 64 * 1024;

}  // namespace

// needed_ is the length of the character under way and pending_ the bytes of it seen so far, so a
// character may be split between calls. low_ and high_ bound its second byte only. E2 82 AC raises
// pending_ to 3 and counts one unit.
void utf16_column::add_byte(unsigned char byte) {
  if (needed_ == 0) {
    if (byte < 0x80) {
      ++units_;
    } else if (byte >= 0xC2 && byte <= 0xDF) {
      needed_ = 2, low_ = 0x80, high_ = 0xBF, pending_ = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      needed_ = 3, low_ = byte == 0xE0 ? 0xA0 : 0x80, high_ = byte == 0xED ? 0x9F : 0xBF;
      pending_ = 1;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      needed_ = 4, low_ = byte == 0xF0 ? 0x90 : 0x80, high_ = byte == 0xF4 ? 0x8F : 0xBF;
      pending_ = 1;
    } else {
      ++units_;
    }
    return;
  }
  unsigned char low = pending_ == 1 ? low_ : 0x80;
  unsigned char high = pending_ == 1 ? high_ : 0xBF;
  if (byte >= low && byte <= high) {
    if (++pending_ == needed_) {
      // A character beyond U+FFFF is two code units.
      units_ += needed_ == 4 ? 2 : 1;
      pending_ = needed_ = 0;
    }
    return;
  }
  // The bytes of the broken character count one each; this one begins anew.
  units_ += pending_;
  // Cleared before the call, so that it takes the branch for a first byte and recurses no deeper.
  // E2 82 41 counts two units here, then one for the 41.
  pending_ = needed_ = 0;
  add_byte(byte);
}

void utf16_column::add(std::string_view bytes) {
  const char* at = bytes.data();
  const char* end = at + bytes.size();
  while (at != end) {
    // Inside an unfinished character even an ASCII byte must go through add_byte, which settles
    // the broken bytes first.
    if (needed_ == 0) {
      // Plain ASCII, eight bytes at a time.
      while (end - at >= 8) {
        std::uint64_t word;
        std::memcpy(&word, at, sizeof word);
        if ((word & 0x8080808080808080ull) != 0) break;
        units_ += 8;
        at += 8;
      }
      if (at == end) break;
    }
    add_byte(static_cast<unsigned char>(*at++));
  }
}

const source_origin& source_cursor::advance_to(const char* to) {
  while (at_ < to) {
    const void* line_feed = std::memchr(at_, '\n', static_cast<std::size_t>(to - at_));
    if (line_feed == nullptr) {
      column_.add(std::string_view(at_, static_cast<std::size_t>(to - at_)));
      at_ = to;
      break;
    }
    at_ = static_cast<const char*>(line_feed) + 1;
    ++origin_.line;
    // The base column applies only to the line on which the cursor began.
    base_column_ = 0;
    column_.reset();
  }
  origin_.column = base_column_ + column_.units();
  return origin_;
}

source_map_writer::source_map_writer(output_sink& sink, std::optional<std::string_view> file)
    : sink_(sink) {
  // The mappings string stays open for segments to append to; sources and names follow it because
  // they are known only at the end.
  pending_ = "{\"version\":3,";
  if (file) pending_ += "\"file\":" + json_string(*file) + ",";
  pending_ += "\"mappings\":\"";
}

std::int32_t source_map_writer::source_of(std::string_view path) {
  // The index offered is the next free place in sources_, so a known path keeps its number and a
  // new one matches its place in the array that finish() writes.
  auto [place, added] =
      source_index_.try_emplace(std::string(path), static_cast<std::int32_t>(sources_.size()));
  if (added) sources_.emplace_back(path);
  return place->second;
}

std::int32_t source_map_writer::name_of(std::string_view words) {
  auto [place, added] =
      name_index_.try_emplace(std::string(words), static_cast<std::int32_t>(names_.size()));
  if (added) names_.emplace_back(words);
  return place->second;
}

void source_map_writer::define(std::string_view name, const source_origin& text) {
  definitions_.insert_or_assign(std::string(name), text);
}

source_origin source_map_writer::definition_of(std::string_view name) const {
  auto found = definitions_.find(std::string(name));
  return found == definitions_.end() ? source_origin{} : found->second;
}

// Output columns 4 and then 10 on one line are written as 4 and 6. A segment without a source has
// just the column field and leaves the other last values alone for the next one that has a source.
void source_map_writer::segment(const source_origin& origin) {
  if (line_has_segment_) pending_ += ',';
  std::int64_t column = output_column_.units();
  append_vlq(pending_, column - last_column_);
  last_column_ = column;
  if (origin.source >= 0) {
    append_vlq(pending_, origin.source - last_source_);
    append_vlq(pending_, origin.line - last_line_);
    append_vlq(pending_, origin.column - last_source_column_);
    last_source_ = origin.source;
    last_line_ = origin.line;
    last_source_column_ = origin.column;
    if (origin.chain >= 0) {
      append_vlq(pending_, origin.chain - last_name_);
      last_name_ = origin.chain;
    }
  }
  line_has_segment_ = true;
  if (pending_.size() >= pending_size) {
    sink_.write(pending_);
    pending_.clear();
  }
}

void source_map_writer::next_line() {
  pending_ += ';';
  ++output_line_;
  output_column_.reset();
  line_has_segment_ = false;
  // Output columns start afresh on each line, while the source, line, source column and name
  // differences run on across lines.
  last_column_ = 0;
}

void source_map_writer::copied(const source_origin& from, std::string_view bytes) {
  source_origin at = from;
  while (!bytes.empty()) {
    // Text that carries on where the last copy ended needs no new segment: two units from column
    // 5, then more from column 7 of the same source line, share one.
    if (!line_has_segment_ || !continues_ || at != next_) segment(at);
    const void* found = std::memchr(bytes.data(), '\n', bytes.size());
    std::size_t line_end =
        found == nullptr ? bytes.size()
                         : static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
    std::int64_t before = output_column_.units();
    output_column_.add(bytes.substr(0, line_end));
    at.column += output_column_.units() - before;
    continues_ = true;
    next_ = at;
    if (found == nullptr) return;
    next_line();
    at.line += 1;
    at.column = 0;
    next_ = at;
    bytes.remove_prefix(line_end + 1);
  }
}

void source_map_writer::stamped(const source_origin& at, std::string_view bytes) {
  if (bytes.empty()) return;
  segment(at);
  output_column_.add(bytes);
  // Makes the next copied text open its own segment, even if its origin equals next_.
  continues_ = false;
}

void source_map_writer::finish() {
  pending_ += "\",\"sources\":[";
  for (std::size_t index = 0; index < sources_.size(); ++index) {
    if (index > 0) pending_ += ',';
    pending_ += json_string(sources_[index]);
  }
  pending_ += "],\"names\":[";
  for (std::size_t index = 0; index < names_.size(); ++index) {
    if (index > 0) pending_ += ',';
    pending_ += json_string(names_[index]);
  }
  pending_ += "]}\n";
  sink_.write(pending_);
  pending_.clear();
}

}  // namespace splyx
