#include "output/source_map_writer.h"

#include <cstring>

#include "output/sink.h"

#include "base/byte_search.h"
#include "base/json_text.h"
#include "platform/byte_vectors.h"
#include "platform/file_names.h"
#include "platform/unicode.h"

namespace splyx {

namespace {

constexpr char base64_digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Writes `value` at `to` as a Base64 VLQ: the sign in the lowest bit, five bits a digit, the
// lowest first, each digit but the last with its sixth bit set. Returns the end.
char* put_vlq(char* to, std::int64_t value) {
  auto bits = value < 0 ? (static_cast<std::uint64_t>(-value) << 1) | 1
                        : static_cast<std::uint64_t>(value) << 1;
  do {
    unsigned digit = bits & 31;
    bits >>= 5;
    if (bits != 0) digit |= 32;
    *to++ = base64_digits[digit];
  } while (bits != 0);
  return to;
}

// The most digits one value takes: 64 bits, five a digit.
constexpr std::size_t longest_vlq = 13;

// The mappings are handed to the sink in pieces of this size.
constexpr std::size_t pending_size = 64 * 1024;

// The line feeds of a text: how many, and where the last one stands.
struct line_feeds {
  std::size_t count = 0;
  std::size_t last = std::string_view::npos;
};

// Counted with the vectors: a text of many lines is counted at once, not a line at a time. A
// short one is counted by the library's search, which costs no call into the vectors' form.
line_feeds line_feeds_of(std::string_view text) {
  constexpr std::size_t short_text = 256;
  if (text.size() <= short_text) {
    line_feeds found;
    const char* at = text.data();
    const char* end = at + text.size();
    while (const void* next = std::memchr(at, '\n', static_cast<std::size_t>(end - at))) {
      ++found.count;
      found.last = static_cast<std::size_t>(static_cast<const char*>(next) - text.data());
      at = static_cast<const char*>(next) + 1;
    }
    return found;
  }
  std::size_t count =
      platform::run_with<count_of_kernel>(platform::widest_instruction_set(), text, '\n');
  return {count, count == 0 ? std::string_view::npos : text.rfind('\n')};
}

}  // namespace

void utf16_column::add_byte(unsigned char byte) {
  if (needed_ == 0) {
    platform::utf8_lead lead = platform::utf8_lead_of(byte);
    if (lead.begins) {
      needed_ = lead.continuations + 1, low_ = lead.low, high_ = lead.high, pending_ = 1;
    } else {
      ++units_;  // ASCII, or a byte that begins no character: one unit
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
  pending_ = needed_ = 0;
  add_byte(byte);
}

void utf16_column::add(std::string_view bytes) {
  const char* at = bytes.data();
  const char* end = at + bytes.size();
  while (at != end) {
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
  if (at_ < to) {
    std::string_view passed(at_, static_cast<std::size_t>(to - at_));
    line_feeds found = line_feeds_of(passed);
    if (found.count != 0) {
      origin_.line += static_cast<std::int64_t>(found.count);
      base_column_ = 0;
      column_.reset();
      passed.remove_prefix(found.last + 1);
    }
    column_.add(passed);
    at_ = to;
  }
  origin_.column = base_column_ + column_.units();
  return origin_;
}

source_map_writer::source_map_writer(output_sink* sink, std::optional<std::string_view> file,
                                     std::optional<std::string> sources_folder)
    : sink_(sink), sources_folder_(std::move(sources_folder)) {
  pending_ = "{\"version\":3,";
  if (file) pending_ += "\"file\":" + json_string(*file) + ",";
  pending_ += "\"mappings\":\"";
}

namespace {

// The index of `text` in `index`, which holds the texts of `texts` in order of their indexes,
// adding it when it is new.
std::int32_t index_of(std::string_view text, std::unordered_map<std::string, std::int32_t>& index,
                      std::vector<const std::string*>& texts) {
  auto [place, added] =
      index.try_emplace(std::string(text), static_cast<std::int32_t>(texts.size()));
  if (added) texts.push_back(&place->first);
  return place->second;
}

}  // namespace

std::int32_t source_map_writer::source_of(std::string_view path) {
  return index_of(path, source_index_, sources_);
}

std::int32_t source_map_writer::name_of(std::string_view words) {
  return index_of(words, name_index_, names_);
}

source_origin source_map_writer::origin_at(const char* at) {
  return texts_.empty() ? source_origin{} : texts_.back().advance_to(at);
}

void source_map_writer::write(std::string_view bytes) {
  if (bytes.empty()) return;
  follow(origin_at(bytes.data()), bytes, true);
}

void source_map_writer::write_at(std::string_view bytes, const char* at) {
  // Every byte of the date comes from its directive.
  stamped(origin_at(at), bytes);
}

void source_map_writer::follow_viewed(std::string_view bytes) {
  move_text(bytes.data());
  follow(origin_at(bytes.data()), bytes, false);
  pass_text(bytes.data() + bytes.size());
}

void source_map_writer::enter_text(const text_origin& origin, const char* start) {
  std::int32_t outer_chain = texts_.empty() ? -1 : texts_.back().origin().chain;
  texts_.emplace_back(origin.first_byte(*this, outer_chain), start);
}

void source_map_writer::leave_text() {
  texts_.pop_back();
}

void source_map_writer::move_text(const char* start) {
  if (!texts_.empty()) texts_.back().move_to(start);
}

void source_map_writer::pass_text(const char* to) {
  origin_at(to);
}

void source_map_writer::note_definition(std::string_view name, const char* at) {
  definitions_.insert_or_assign(std::string(name), origin_at(at));
}

source_origin source_map_writer::definition_of(std::string_view name) const {
  auto found = definitions_.find(std::string(name));
  return found == definitions_.end() ? source_origin{} : found->second;
}

void source_map_writer::segment(const source_origin& origin) {
  char fields[1 + 5 * longest_vlq];
  char* end = fields;
  if (line_has_segment_) *end++ = ',';
  std::int64_t column = output_column_.units();
  end = put_vlq(end, column - last_column_);
  last_column_ = column;
  if (origin.source >= 0) {
    end = put_vlq(end, origin.source - last_source_);
    end = put_vlq(end, origin.line - last_line_);
    end = put_vlq(end, origin.column - last_source_column_);
    last_source_ = origin.source;
    last_line_ = origin.line;
    last_source_column_ = origin.column;
    if (origin.chain >= 0) {
      end = put_vlq(end, origin.chain - last_name_);
      last_name_ = origin.chain;
    }
  }
  pending_.append(fields, static_cast<std::size_t>(end - fields));
  line_has_segment_ = true;
  hand_over();
}

void source_map_writer::hand_over() {
  if (pending_.size() < pending_size) return;
  if (sink_ != nullptr) sink_->write(pending_);
  pending_.clear();
}

void source_map_writer::mark_lines(std::string format, marked_name names) {
  marked_ = true;
  marker_format_ = std::move(format);
  marked_names_ = names;
}

namespace {

// Appends `name` to `to` as the characters of a C string literal, as the C preprocessor
// writes a file's name in its own line markers.
void append_c_string_characters(std::string& to, std::string_view name) {
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      to += '\\';
      to += c;
    } else if (c == '\n') {
      to += "\\n";
    } else if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
      // A carriage return or another control byte could end the marker's line for a tool.
      const char digits[] = {'\\', static_cast<char>('0' + (byte >> 6)),
                             static_cast<char>('0' + ((byte >> 3) & 7)),
                             static_cast<char>('0' + (byte & 7))};
      to.append(digits, sizeof digits);
    } else {
      to += c;
    }
  }
}

}  // namespace

std::string source_map_writer::marker_of(const source_origin& origin) const {
  std::string marker;
  for (std::size_t at = 0; at < marker_format_.size(); ++at) {
    char c = marker_format_[at];
    char next = at + 1 < marker_format_.size() ? marker_format_[at + 1] : '\0';
    if (c == '%' && next == 'F') {
      const std::string& name = *sources_[static_cast<std::size_t>(origin.source)];
      if (marked_names_ == marked_name::c_string) {
        append_c_string_characters(marker, name);
      } else {
        marker += name;
      }
    } else if (c == '%' && next == 'L') {
      marker += std::to_string(origin.line + 1);
    } else if (c == '%' && next == '%') {
      marker += '%';
    } else {
      marker += c;
      continue;
    }
    ++at;
  }
  marker += '\n';
  return marker;
}

void source_map_writer::start_line(const source_origin& origin) {
  // A line of no source cannot be marked: the reader counts it on from the marker before,
  // so that the next line with a source is marked.
  if (!marked_ || origin.source < 0) return;
  if (origin.source == marked_source_ &&
      origin.line == marked_line_ + (output_line_ - marked_output_line_)) {
    return;
  }
  std::string marker = marker_of(origin);
  pass_on(marker);
  // A name of the format's own may hold line feeds: each begins a line of the output.
  for (std::size_t count = line_feeds_of(marker).count; count > 0; --count)
    next_line();
  marked_source_ = origin.source;
  marked_line_ = origin.line;
  marked_output_line_ = output_line_;
}

void source_map_writer::next_line() {
  pending_ += ';';
  ++output_line_;
  output_column_.reset();
  line_has_segment_ = false;
  last_column_ = 0;
}

void source_map_writer::follow(const source_origin& from, std::string_view bytes, bool writes) {
  if (bytes.empty()) return;
  source_origin at = from;
  if (!line_has_segment_) start_line(at);
  if (!line_has_segment_ || !continues_ || at != next_) {
    segment(at);
    segment_column_ = at.column;
    source_column_.reset();
  }
  continues_ = true;
  line_feeds found = line_feeds_of(bytes);
  if (found.count == 0) {
    if (source_column_.counts_as(output_column_)) {
      std::int64_t before = output_column_.units();
      output_column_.add(bytes);
      source_column_.add_counted(output_column_, before);
    } else {
      output_column_.add(bytes);
      source_column_.add(bytes);
    }
    at.column = segment_column_ + source_column_.units();
    next_ = at;
    if (writes) pass_on(bytes);
    return;
  }
  // Each line after the first begins at the start of the next line of the source: the
  // segments of the lines between the first and the last line feed are all alike, once the
  // first of them has taken the column back to 0. Only the second line may need a marker: the
  // lines after it go on from it.
  if (writes && marked_) {
    std::size_t first = bytes.find('\n') + 1;
    pass_on(bytes.substr(0, first));
    bytes.remove_prefix(first);
    found.last -= first;
    found.count -= 1;
  } else {
    found.count -= 1;
  }
  next_line();
  at.line += 1;
  at.column = 0;
  if (found.count > 0) {
    start_line(at);
    segment(at);
    next_line();
    at.line += 1;
    std::size_t alike = found.count - 1;
    // A text of no source has segments of one field, which move no source line.
    bool sourced = at.source >= 0;
    std::string_view line = !sourced ? "A;" : at.chain >= 0 ? "AACAA;" : "AACA;";
    for (std::size_t index = 0; index < alike; ++index)
      pending_ += line;
    at.line += static_cast<std::int64_t>(alike);
    if (sourced) last_line_ += static_cast<std::int64_t>(alike);
    output_line_ += static_cast<std::int64_t>(alike);
    hand_over();
  }
  std::string_view tail = bytes.substr(found.last == std::string_view::npos ? 0 : found.last + 1);
  segment_column_ = 0;
  source_column_.reset();
  if (!tail.empty()) {
    start_line(at);
    segment(at);
    output_column_.add(tail);
    source_column_ = output_column_;
    at.column = source_column_.units();
  }
  next_ = at;
  if (writes) pass_on(bytes);
}

void source_map_writer::stamped(const source_origin& at, std::string_view bytes) {
  if (bytes.empty()) return;
  if (!line_has_segment_) start_line(at);
  segment(at);
  output_column_.add(bytes);
  continues_ = false;
  pass_on(bytes);
}

void source_map_writer::follow_existing(std::string_view bytes) {
  while (!bytes.empty()) {
    // A segment of one field on each line: what the file held comes from no source.
    if (!line_has_segment_) segment(source_origin{});
    std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos) {
      output_column_.add(bytes);
      return;
    }
    next_line();
    bytes.remove_prefix(end + 1);
  }
}

void source_map_writer::finish() {
  pending_ += "\",\"sources\":[";
  for (std::size_t index = 0; index < sources_.size(); ++index) {
    if (index > 0) pending_ += ',';
    const std::string& source = *sources_[index];
    // Standard input is no file to find.
    bool named = sources_folder_ && source != "-";
    pending_ += json_string(named ? platform::reference_from(*sources_folder_, source) : source);
  }
  pending_ += "],\"names\":[";
  for (std::size_t index = 0; index < names_.size(); ++index) {
    if (index > 0) pending_ += ',';
    pending_ += json_string(*names_[index]);
  }
  pending_ += "]}\n";
  if (sink_ != nullptr) sink_->write(pending_);
  pending_.clear();
}

}  // namespace splyx
