#include "substitution/macros.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "base/byte_search.h"
#include "base/run_failure.h"
#include "base/short_copy.h"
#include "platform/byte_vectors.h"
#include "platform/inlining.h"
#include "text/directive_search.h"
#include "text/macro_table.h"
#include "text/scan_messages.h"
#include "text/scanner.h"

namespace splyx {

namespace {

// The index of the first `a` or `b` in `text` at or after `from`, or npos. Searches in short
// stretches, so that a byte that stands near is found without running memchr far past it.
std::size_t find_either(std::string_view text, std::size_t from, char a, char b) {
  // A name or a text of a few words, as most are, is searched in one stretch of vectors,
  // with no call: two calls of memchr cost more than the search.
  constexpr std::size_t first_stretch = 64;
  const std::size_t near = find_first_of_pair(text.substr(from, first_stretch), a, b);
  if (near != std::string_view::npos) return from + near;
  from = std::min(text.size(), from + first_stretch);
  constexpr std::size_t stretch = 256;
  while (from < text.size()) {
    std::size_t length = std::min(stretch, text.size() - from);
    const char* start = text.data() + from;
    const void* found_a = std::memchr(start, a, length);
    if (found_a != nullptr)
      length = static_cast<std::size_t>(static_cast<const char*>(found_a) - start);
    const void* found_b = std::memchr(start, b, length);
    if (found_b != nullptr)
      return from + static_cast<std::size_t>(static_cast<const char*>(found_b) - start);
    if (found_a != nullptr) return from + length;
    from += length;
  }
  return std::string_view::npos;
}

// Where the search for a colon from `from` stops in the line that `from` stands in: at the
// colon, at the line feed, or at the end of the text. What the last search of the same scan
// found is used again: a line full of definitions that never close would otherwise be
// searched to its end once for each of them.
std::size_t colon_search_stop(scan_context& context, std::string_view text, std::size_t from) {
  const char* start = text.data() + from;
  const char* end = text.data() + text.size();
  search_memo& last = context.memo;
  // No colon or line feed between `from` and where the last search stopped.
  bool known = last.from != nullptr && last.from >= text.data() && last.from <= start &&
               start <= last.stop && last.stop <= end;
  if (!known) {
    std::size_t found = find_either(text, from, ':', '\n');
    last = {start, found == std::string_view::npos ? end : text.data() + found};
  }
  return static_cast<std::size_t>(last.stop - text.data());
}

// The eight bytes at `at` as the machine loads them.
// Where the name that `window` begins with ends: at the first "%" or line feed, or npos. A
// name of a few bytes is found in one word, without a call.
std::size_t name_end(std::string_view window) {
  if constexpr (std::endian::native == std::endian::little) {
    if (window.size() >= sizeof(std::uint64_t)) {
      std::uint64_t word = load_word(window.data());
      std::uint64_t found = bytes_equal_to(word, '%') | bytes_equal_to(word, '\n');
      if (found != 0) return static_cast<std::size_t>(std::countr_zero(found)) / 8;
    }
  }
  return find_first_of_pair(window, '%', '\n');
}

// Ends the run for an invocation of `name` one more than may be active at once; apart from
// check_nesting, so that the check stays a comparison where it is made.
[[noreturn]] void fail_nesting(const invocation_depth& depth, std::string_view name) {
  throw run_failure("Macro nesting deeper than " + std::to_string(depth.deepest) + " levels at " +
                    std::string(invoke_keyword) + std::string(name) + "%.  splyx abandoned\n")
      .in_input();
}

// Ends the run when the invocation of `name` would be one more than may be active at once.
void check_nesting(const invocation_depth& depth, std::string_view name) {
  if (depth.active.size() == depth.deepest) fail_nesting(depth, name);
}

// Scans the text of the invoked macro `name`, `to_scan`. Apart from invoke_directive, so
// that a text written as it stands costs none of the setting up.
void scan_definition(invocation_depth& depth, scan_context& context, std::string_view name,
                     const std::shared_ptr<const std::string>& to_scan) {
  check_nesting(depth, name);
  // A share of its own, which outlives a redefinition during the scan.
  depth.active.push_back({std::string(name), to_scan});
  const std::string& definition = *depth.active.back().text;
  // A scan of its own, complete in itself, with the run, the file and the handlers of the
  // text that invokes it.
  scan_context inner{context.run, context.file, context.handlers};
  inner.outer = &context;
  inner.macro = name;
  written_text from_macro(context.run.output_stream, macro_text_origin(name), definition.data());
  std::size_t definition_position = 0;
  if (depth.active.size() > 1) {
    // A failure leaves the invocation in place for the outermost one to tell: caught and
    // thrown again at each of a thousand levels, it cost more than all the rest of a run.
    scan_text(inner, definition, definition_position);
    depth.active.pop_back();
    return;
  }
  try {
    scan_text(inner, definition, definition_position);
  } catch (run_failure& failure) {
    for (auto invocation = depth.active.rbegin(); invocation != depth.active.rend(); ++invocation)
      failure.trace.add_macro(invocation->name);
    depth.active.clear();
    throw;
  } catch (...) {
    depth.active.clear();
    throw;
  }
  depth.active.pop_back();
}

// An invocation that the shortcut may take by its form: a name of one byte or more, short
// enough to invoke, with its closing "%" in the text. The full handler takes every other, and
// writes it as it would be written here.
struct plain_invocation {
  name_key key;  // its name is after its "%M,"

  const char* name() const { return key.bytes; }
  // Just past its closing "%".
  const char* after() const { return key.bytes + key.size + 1; }
};

// Whether the invocation whose name is at `name`, before `end`, has the form the shortcut
// takes; it is then `found`. Inline, as the next function, so that the loop of the shortcut
// makes no call for them.
inline bool plain_invocation_at(const char* name, const char* end, plain_invocation& found) {
  using bytes = platform::baseline_bytes;
  static_assert(bytes::size >= sizeof(std::uint64_t) && bytes::size < invocation_name_limit);
  // The whole vectors that hold the longest name and its "%".
  constexpr std::size_t searched =
      (invocation_name_limit + bytes::size - 1) / bytes::size * bytes::size;
  const auto left = static_cast<std::size_t>(end - name);
  std::size_t size = searched;
  if (left >= searched) {
    // One comparison of a vector for each stop: a short name's stop is in the first.
    std::uint64_t stops = places_of_either<bytes>(name, '%', '\n');
    if (stops != 0) {
      size = static_cast<std::size_t>(std::countr_zero(stops));
      if (size == 0 || name[size] != '%') return false;
      // The common name, found, hashed and compared from one word.
      if (size <= sizeof(std::uint64_t)) {
        found = {macro_table::short_key_of(name, size)};
        return true;
      }
      found = {macro_table::long_key_of(name, size)};
      return true;
    }
    for (std::size_t at = bytes::size; at < searched; at += bytes::size) {
      stops = places_of_either<bytes>(name + at, '%', '\n');
      if (stops != 0) {
        size = at + static_cast<std::size_t>(std::countr_zero(stops));
        break;
      }
    }
  } else {
    // Near the end of the text, where a key still needs a word to load.
    if (left < sizeof(std::uint64_t)) return false;
    size = find_first_of_pair(std::string_view(name, left), '%', '\n');
    if (size == std::string_view::npos) return false;
  }
  if (size == 0 || size >= invocation_name_limit || name[size] != '%') return false;
  found = {macro_table::key_of(name, size)};
  return true;
}

// The first "%" in the 32 bytes from `from` that a whole load can look at before `end`, or
// null when there is none there.
inline const char* nearby_percent(const char* from, const char* end) {
  using bytes = platform::baseline_bytes;
  constexpr auto vector_size = static_cast<std::ptrdiff_t>(bytes::size);
  std::ptrdiff_t searched = 32;
  for (; searched > 0 && end - from >= vector_size; searched -= vector_size, from += vector_size) {
    std::uint64_t found = places_of<bytes>(from, '%');
    if (found != 0) return from + std::countr_zero(found);
  }
  for (; searched > 0 && end - from >= 8; searched -= 8, from += 8) {
    std::uint64_t found = bytes_equal_to(load_word(from), '%');
    if (found != 0) return from + std::countr_zero(found) / 8;
  }
  return nullptr;
}

// Whether an invocation of the form the shortcut takes follows within a few plain bytes
// from `from`; it is then `next`. A "%" first that begins any other keyword, or none, ends
// the shortcut's run: what follows is the scanner's.
inline bool next_plain_invocation(const char* from, const char* end, plain_invocation& next) {
  const char* keyword = nearby_percent(from, end);
  if (keyword == nullptr) return false;
  if (end - keyword < static_cast<std::ptrdiff_t>(invoke_keyword.size()) ||
      std::string_view(keyword, invoke_keyword.size()) != invoke_keyword) {
    return false;
  }
  return plain_invocation_at(keyword + invoke_keyword.size(), end, next);
}

// What a warning says of an invocation that names no macro, whose name `window` begins with
// and ends at `stop`.
std::string unknown_invocation_words(std::string_view window, std::size_t stop) {
  if (stop == std::string_view::npos && window.size() == invocation_name_limit)
    return "macro name longer than " + std::to_string(invocation_name_limit - 1) + " bytes";
  if (stop == std::string_view::npos || window[stop] == '\n')
    return std::string(invoke_keyword) + " without its closing %";
  if (stop == 0) return std::string(invoke_keyword) + " without a name";
  return "macro " + std::string(window.substr(0, stop)) + " is not defined";
}

// Writes back an invocation that names no macro: the keyword and what the name took,
// through the "%" or the line feed that ended it at `stop`; a name that reached the limit or
// the end of the text stops there. The invocation's name begins at `position` in `text`.
void write_back(const scan_context& context, std::string_view text, std::string_view window,
                std::size_t stop, std::size_t& position) {
  if (context.run.messages.warns())
    warn(context, text, position - invoke_keyword.size(), unknown_invocation_words(window, stop));
  std::size_t consumed = stop == std::string_view::npos ? window.size() : stop + 1;
  // The keyword as it stands in the text, and what the name took.
  write_as_copied(context, text, position - invoke_keyword.size(),
                  invoke_keyword.size() + consumed);
  position += consumed;
}

// Writes `plain`, the text of the macro `name` that holds no directive, for its invocation at
// `at` in `text`; when the run gives warnings, tells of the near misses in it first.
void write_plain_text(scan_context& context, std::string_view text, std::size_t at,
                      std::string_view name, std::string_view plain) {
  if (context.run.messages.warns()) {
    context.text = text;
    context.directive = at;
    scan_context inner{context.run, context.file, context.handlers};
    inner.outer = &context;
    inner.macro = name;
    warn_of_near_misses(inner, plain, 0, plain.size());
  }
  written_text from_macro(context.run.output_stream, macro_text_origin(name), plain.data());
  context.run.output_stream.write(plain);
}

// Where the two colons of a definition stand, in the text that holds it, and whether the
// macro's text between them holds a "%".
struct definition_colons {
  std::size_t first;
  std::size_t second;
  bool text_has_percent;
};

// The colons of the definition whose name begins at `position`, when the stretch of text from
// there shows them both before any line feed, with "%" after the second, and more text after
// that: then it is closed, whatever follows. Otherwise nothing, and the full search decides.
// One search of a few vectors for the colons and line feeds, with no call: most definitions
// are short, and a file of a million of them spent more on their searches than on the rest.
inline std::optional<definition_colons> closed_in_stretch(std::string_view text,
                                                          std::size_t position) {
  using bytes = platform::baseline_bytes;
  constexpr std::size_t stretch = 64;
  static_assert(stretch % bytes::size == 0);
  if (text.size() - position <= stretch) return std::nullopt;
  const char* const start = text.data() + position;
  std::uint64_t stops = 0;
  std::uint64_t percents = 0;
  const auto search = [&](std::size_t from, std::size_t to) {
    for (std::size_t at = from; at < to; at += bytes::size) {
      stops |= places_of_either<bytes>(start + at, ':', '\n') << at;
      percents |= places_of<bytes>(start + at, '%') << at;
    }
  };
  // Most definitions close within half the stretch: the first two stops decide, and the
  // second half is searched only when they are not both in the first.
  const auto fewer_than_two = [&stops] { return (stops & (stops - 1)) == 0; };
  search(0, stretch / 2);
  if (fewer_than_two()) search(stretch / 2, stretch);
  if (fewer_than_two()) return std::nullopt;
  const auto first = static_cast<std::size_t>(std::countr_zero(stops));
  const auto second = static_cast<std::size_t>(std::countr_zero(stops & (stops - 1)));
  if (start[first] != ':' || start[second] != ':' || start[second + 1] != '%') return std::nullopt;
  // The places between the colons.
  const std::uint64_t between = (std::uint64_t{1} << second) - (std::uint64_t{2} << first);
  return definition_colons{position + first, position + second, (percents & between) != 0};
}

}  // namespace

void define_directive(scan_context& context, std::string_view text, std::size_t& position) {
  // The form is name, ":", text, ":" and "%" within one line. Whatever follows the second
  // colon, if it is not "%" the definition cannot succeed: a third colon, a later "%", the
  // line feed and the end of the text all make it fail.
  const std::size_t size = text.size();
  std::size_t first_colon;
  std::size_t second_colon;
  bool closed;
  if (const std::optional<definition_colons> colons = closed_in_stretch(text, position)) {
    first_colon = colons->first;
    second_colon = colons->second;
    closed = true;
  } else {
    first_colon = colon_search_stop(context, text, position);
    second_colon = first_colon < size && text[first_colon] == ':'
                       ? colon_search_stop(context, text, first_colon + 1)
                       : first_colon;
    bool two_colons =
        second_colon != first_colon && second_colon < size && text[second_colon] == ':';
    // Cut off by the end of the text: with more text to come, the definition is undecided.
    if ((second_colon == size || (two_colons && second_colon + 1 == size)) &&
        wait_for_more(context)) {
      return;
    }
    closed = two_colons && second_colon + 1 < size && text[second_colon + 1] == '%';
  }
  std::size_t name_start = !closed                 ? 0
                           : text[position] != ' ' ? position
                                                   : text.find_first_not_of(' ', position);
  if (!closed || name_start >= first_colon) {
    if (context.run.messages.warns()) {
      warn(context, text, position - define_keyword.size(),
           std::string(define_keyword) + (closed ? " without a name" : " without its closing :%"));
    }
    write_as_copied(context, text, position - define_keyword.size(), define_keyword.size());
    return;
  }
  std::string_view name = text.substr(name_start, first_colon - name_start);
  context.run.output_stream.note_definition(name, text.data() + first_colon + 1);
  context.run.macro_list.define(name, text.substr(first_colon + 1, second_colon - first_colon - 1));
  position = second_colon + 2;
}

namespace {

// The definition that the shortcut takes, whose name begins at `position`: closed within a
// stretch of text, and with no space before its name, which the full handler would skip.
inline std::optional<definition_colons> plain_definition_at(std::string_view text,
                                                            std::size_t position) {
  std::optional<definition_colons> colons = closed_in_stretch(text, position);
  if (!colons || colons->first == position || text[position] == ' ') return std::nullopt;
  return colons;
}

// The line feeds that the shortcut writes, as many as a piece of them.
constexpr std::string_view line_feeds =
    "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n";

}  // namespace

bool define_plain_definitions(scan_context& context, std::string_view text, std::size_t& position) {
  // The definitions found and not yet made wait in a ring, each in the place its number gives,
  // and are made `ahead` definitions later. A plain one is written into the table's arena,
  // which makes its record later, with those of the plain ones after it; any other one has
  // its record asked for when it is found, so that it has come in when the definition is
  // made: over a million macros it is mostly not in the cache.
  constexpr std::size_t ahead = 16;
  struct pending {
    name_key key;
    // The macro's text: where it begins in `text`, its size, whether it holds a "%".
    const char* macro_text;
    std::uint32_t text_size;
    bool text_has_percent;
  };
  constexpr std::size_t ring_size = std::bit_ceil(ahead + 1);
  std::array<pending, ring_size> ring;
  const auto at = [&ring](std::size_t number) -> pending& { return ring[number % ring_size]; };
  macro_table& table = context.run.macro_list;
  // Whether the definition whose name is at `name` is one the shortcut takes; it is then
  // `next`, and its record is asked for.
  const auto found_at = [&](std::size_t name, pending& next) {
    std::optional<definition_colons> colons = plain_definition_at(text, name);
    if (!colons) return false;
    // The text goes on for more than a stretch, so a key may load a word of its name.
    next = {macro_table::key_of(text.data() + name, colons->first - name),
            text.data() + colons->first + 1,
            static_cast<std::uint32_t>(colons->second - colons->first - 1),
            colons->text_has_percent};
    // A plain one's record is made later, with those of the definitions after it.
    if (next.text_has_percent) table.prefetch(next.key);
    return true;
  };
  if (!found_at(position, ring[0])) return false;
  // The line of each further one begins with its keyword.
  constexpr std::string_view next_line = "\n%DM,";
  std::size_t found = 1;
  std::size_t made = 0;
  bool more = true;
  // The line feeds between the definitions made, written together.
  std::size_t lines = 0;
  // The keyword of the next line as a word loads it, which holds it in its first bytes.
  constexpr std::array<char, sizeof(std::uint64_t)> next_line_bytes = {'\n', '%', 'D', 'M', ','};
  constexpr auto next_line_word = std::bit_cast<std::uint64_t>(next_line_bytes);
  const std::uint64_t next_line_mask = leading_bytes_mask(next_line.size());
  for (;;) {
    while (more && found <= made + ahead) {
      const pending& last = at(found - 1);
      const auto after =
          static_cast<std::size_t>(last.macro_text - text.data()) + last.text_size + 2;
      // A definition the shortcut takes has a stretch of text after its name.
      more = text.size() - after > sizeof(std::uint64_t);
      if (more) {
        more = (load_word(text.data() + after) & next_line_mask) == next_line_word &&
               found_at(after + next_line.size(), at(found));
      }
      if (more) ++found;
    }
    const pending& current = at(made);
    const std::string_view macro_text(current.macro_text, current.text_size);
    // Without a "%", the text holds no directive.
    if (current.text_has_percent) {
      table.define(current.key, macro_text);
    } else {
      table.define_plain(current.key, macro_text);
    }
    if (++made == found) break;
    if (++lines == line_feeds.size()) {
      context.run.output_stream.write(line_feeds);
      lines = 0;
    }
  }
  if (lines != 0) context.run.output_stream.write(line_feeds.substr(0, lines));
  const pending& last = at(made - 1);
  position = static_cast<std::size_t>(last.macro_text - text.data()) + last.text_size + 2;
  return true;
}

void invoke_directive(invocation_depth& depth, scan_context& context, std::string_view text,
                      std::size_t& position) {
  std::string_view window = text.substr(position, invocation_name_limit);
  std::size_t stop = name_end(window);
  if (stop == std::string_view::npos && window.size() < invocation_name_limit &&
      wait_for_more(context)) {
    return;
  }
  if (stop != std::string_view::npos && window[stop] == '%') {
    std::string_view name = window.substr(0, stop);
    if (const macro_def* found = context.run.macro_list.find(name)) {
      position += stop + 1;
      const std::shared_ptr<const std::string>& to_scan = found->text_to_scan();
      if (!to_scan) {
        // Counted like any other, though it is active only while its text is written.
        check_nesting(depth, name);
        write_plain_text(context, text, position - stop - 1 - invoke_keyword.size(), name,
                         found->text());
        return;
      }
      context.text = text;
      context.directive = position - stop - 1 - invoke_keyword.size();
      scan_definition(depth, context, name, to_scan);
      return;
    }
  }
  write_back(context, text, window, stop, position);
}

namespace {

// The most that the shortcut writes for one invocation: the plain text before it, which is
// shorter than the search for the next "%", and a text of at most short_piece.
constexpr std::size_t most_written_per_invocation = 64;

// Writes the shortcut's pieces straight into the output's free space, from a place of its
// own: a store through it cannot make the compiler load the output's state again, as a
// store through output_stream.write would.
class room_writer {
 public:
  explicit room_writer(output_sink& output)
      : output_(output), room_(output.room_for(most_written_per_invocation)), at_(room_.start) {}
  // Makes sure the room holds one more invocation's pieces.
  void make_room() {
    if (static_cast<std::size_t>(room_.end - at_) >= most_written_per_invocation) return;
    output_.took_until(at_);
    room_ = output_.room_for(most_written_per_invocation);
    at_ = room_.start;
  }
  // `size` is 1 to short_piece.
  void write(const char* from, std::size_t size) {
    copy_short(at_, from, size);
    at_ += size;
  }

  // Hands what was written over to the output.
  void finish() { output_.took_until(at_); }

 private:
  output_sink& output_;
  output_sink::room room_;
  char* at_;
};

// The loop of write_plain_invocation, through `out`.
template <typename writer>
bool write_plain_invocations(const macro_table::name_lookup& lookup, writer& out,
                             std::string_view text, std::size_t& position) {
  const char* const end = text.data() + text.size();
  // The first invocation's keyword is behind `position`: no plain text stands before it.
  const char* const first = text.data() + position;
  plain_invocation current;
  if (!plain_invocation_at(first, end, current)) return false;
  // Where the plain text after the last invocation written begins, and its size up to the
  // current invocation's keyword.
  const char* plain = first;
  std::size_t plain_size = 0;
  for (;;) {
    // The next invocation is found first, and its record asked for: over 10,000 macros and
    // more, the record is mostly not in the cache, and it comes in while this invocation is
    // looked up and written.
    plain_invocation next;
    bool has_next = next_plain_invocation(current.after(), end, next);
    if (has_next) lookup.prefetch(next.key);
    std::string_view replacement = lookup.find_text_of_at_most(current.key, short_piece);
    if (replacement.data() == nullptr) break;
    out.make_room();
    if (plain_size != 0) out.write(plain, plain_size);
    if (!replacement.empty()) out.write(replacement.data(), replacement.size());
    plain = current.after();
    if (!has_next) break;
    plain_size = static_cast<std::size_t>(next.name() - plain) - invoke_keyword.size();
    current = next;
  }
  out.finish();
  position = static_cast<std::size_t>(plain - text.data());
  return plain != first;
}

// How far ahead of the invocation it writes the shortcut's loop looks: it finds the
// invocation `records_ahead` further on and asks for its first record, and begins the lookup
// of the one `definitions_ahead` further on, whose record has come in meanwhile, and asks for
// its definition. Each wait for memory then overlaps with those of the invocations between.
// Over a million macros a wait is some hundred nanoseconds, several invocations' work; 24 and
// 12 took a run of 2 million invocations of a million macros from 138 ms to 124 ms against 12
// and 6 (16 and 8 took 132 ms, 32 and 16 took 139 ms, as more lookups under way than the
// processor keeps track of wait all the same).
constexpr std::size_t records_ahead = 24;
constexpr std::size_t definitions_ahead = 12;
static_assert(records_ahead > definitions_ahead);

// An invocation found ahead of the one being written, and its lookup as far as it went.
struct pending_invocation {
  plain_invocation invocation;
  macro_table::name_lookup::probe probe;
};

// write_plain_invocations over a table too large for the nearer caches. The invocations
// found and not yet written wait in a ring, each in the place its number gives; each step
// finds one, begins the lookup of one and finishes that of one, which it writes. Out of line:
// compiled into the same function, the loop over one window took more instructions.
template <typename writer>
SPLYX_OUT_OF_LINE bool write_invocations_looking_ahead(const macro_table::name_lookup& lookup,
                                                       writer& out, std::string_view text,
                                                       std::size_t& position) {
  const char* const end = text.data() + text.size();
  // The first invocation's keyword is behind `position`: no plain text stands before it.
  const char* const first = text.data() + position;
  // The one written next is number `taken`, those before `begun` have had their lookups
  // begun, and `found` is the count found so far.
  constexpr std::size_t ring_size = std::bit_ceil(records_ahead + 1);
  std::array<pending_invocation, ring_size> ring;
  const auto at = [&ring](std::size_t number) -> pending_invocation& {
    return ring[number % ring_size];
  };
  if (!plain_invocation_at(first, end, ring[0].invocation)) return false;
  lookup.prefetch(ring[0].invocation.key);
  std::size_t taken = 0;
  std::size_t begun = 0;
  std::size_t found = 1;
  bool more = true;
  // Where the plain text after the last invocation written begins; before the first, where
  // its keyword does, so that no plain text stands before it.
  const char* plain = first - invoke_keyword.size();
  for (;;) {
    // Once the loop is under way, each of these finds or begins one invocation. A probe
    // read before its record has come in would wait for it.
    while (more && found <= taken + records_ahead) {
      more = next_plain_invocation(at(found - 1).invocation.after(), end, at(found).invocation);
      if (more) lookup.prefetch(at(found++).invocation.key);
    }
    while (begun < found && begun <= taken + definitions_ahead) {
      pending_invocation& next = at(begun++);
      next.probe = lookup.begin(next.invocation.key);
      lookup.prefetch(next.probe);
    }
    const pending_invocation& current = at(taken);
    std::string_view replacement =
        lookup.find_text_of_at_most(current.invocation.key, current.probe, short_piece);
    if (replacement.data() == nullptr) break;
    out.make_room();
    // The plain text from the last invocation written to this one's keyword.
    const auto plain_size =
        static_cast<std::size_t>(current.invocation.name() - plain) - invoke_keyword.size();
    if (plain_size != 0) out.write(plain, plain_size);
    if (!replacement.empty()) out.write(replacement.data(), replacement.size());
    plain = current.invocation.after();
    if (++taken == found) break;
  }
  out.finish();
  if (taken == 0) return false;
  position = static_cast<std::size_t>(plain - text.data());
  return true;
}

// write_plain_invocations, looking ahead where the table's size calls for it: over a table
// that the nearer caches hold, the record asked for one invocation ahead is there in time, and
// the definition beside it, and the ring would cost instructions alone.
template <typename writer>
bool write_invocations(const macro_table::name_lookup& lookup, writer& out, std::string_view text,
                       std::size_t& position) {
  if (lookup.spans_windows()) return write_invocations_looking_ahead(lookup, out, text, position);
  return write_plain_invocations(lookup, out, text, position);
}

}  // namespace

bool write_plain_invocation(const invocation_depth& depth, scan_context& context,
                            std::string_view text, std::size_t& position) {
  // The words are searched as a little-endian machine loads them; elsewhere the full handler
  // takes every invocation.
  if constexpr (std::endian::native != std::endian::little) return false;
  // An invocation here would be one too many: the full handler reports it. No invocation
  // that the shortcut writes changes the count.
  if (depth.active.size() == depth.deepest) return false;
  std::optional<macro_table::name_lookup> lookup = context.run.macro_list.lookup_of_names();
  if (!lookup) return false;
  room_writer out(context.run.output_stream);
  return write_invocations(*lookup, out, text, position);
}

}  // namespace splyx
