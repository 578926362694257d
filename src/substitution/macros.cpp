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
#include "base/shown_text.h"
#include "definitions/macro_table.h"
#include "keywords/directive_search.h"
#include "platform/byte_vectors.h"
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
// colon, at the line feed, or at the end of the text. What the last search into `last` found
// is used again: a line full of definitions that never close would otherwise be searched to
// its end once for each of them. The first colon and the second have a memo each, as every
// definition on such a line searches for both.
std::size_t colon_search_stop(search_memo& last, std::string_view text, std::size_t from) {
  const char* start = text.data() + from;
  const char* end = text.data() + text.size();
  // No colon or line feed between `from` and where the last search stopped.
  bool known = last.from != nullptr && last.from >= text.data() && last.from <= start &&
               start <= last.stop && last.stop <= end;
  if (!known) {
    std::size_t found = find_either(text, from, ':', '\n');
    last = {start, found == std::string_view::npos ? end : text.data() + found};
  }
  return static_cast<std::size_t>(last.stop - text.data());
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

// Where the name that begins at `position` in `text` ends: at the first "%" or line feed
// within invocation_name_limit bytes, or npos when none stands there. A short name's stop is
// in the first vector, found with no call.
inline std::size_t name_stop(std::string_view text, std::size_t position) {
  using bytes = platform::baseline_bytes;
  constexpr std::size_t searched =
      (invocation_name_limit + bytes::size - 1) / bytes::size * bytes::size;
  if (text.size() - position < searched) {
    return find_first_of_pair(text.substr(position, invocation_name_limit), '%', '\n');
  }
  const char* name = text.data() + position;
  for (std::size_t at = 0; at < searched; at += bytes::size) {
    if (std::uint64_t stops = places_of_either<bytes>(name + at, '%', '\n'); stops != 0) {
      const std::size_t stop = at + static_cast<std::size_t>(std::countr_zero(stops));
      return stop < invocation_name_limit ? stop : std::string_view::npos;
    }
  }
  return std::string_view::npos;
}

// The definition that the invocation whose name begins at `position` in `text` and ends at
// `stop` names, or null when it names none (no name, or no closing "%").
inline const macro_def* named_definition(const macro_table& table, std::string_view text,
                                         std::size_t position, std::size_t stop) {
  if (stop == std::string_view::npos || stop == 0 || text[position + stop] != '%') return nullptr;
  // A key loads a word of the text from the name on.
  if (text.size() - position >= sizeof(std::uint64_t)) {
    return table.find(macro_table::key_of(text.data() + position, stop));
  }
  return table.find(text.substr(position, stop));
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

// What a warning says of an invocation that names no macro, whose name `window` begins with
// and ends at `stop`.
std::string unknown_invocation_words(std::string_view window, std::size_t stop) {
  if (stop == std::string_view::npos && window.size() == invocation_name_limit)
    return "macro name longer than " + std::to_string(invocation_name_limit - 1) + " bytes";
  if (stop == std::string_view::npos || window[stop] == '\n')
    return std::string(invoke_keyword) + " without its closing %";
  if (stop == 0) return std::string(invoke_keyword) + " without a name";
  return "macro " + quoted_where_unclear(window.substr(0, stop)) + " is not defined";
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
    warn_of_near_misses(inner, plain);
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
    first_colon = colon_search_stop(context.first_colon_memo, text, position);
    second_colon = first_colon < size && text[first_colon] == ':'
                       ? colon_search_stop(context.second_colon_memo, text, first_colon + 1)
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

// The most that the run of plain invocations writes for one of them: the plain text before
// it, which is shorter than the search for the next "%", and a text of at most short_piece.
constexpr std::size_t most_written_per_invocation = 64;

// Writes the run's pieces straight into the output's free space, from a place of its own: a
// store through it cannot make the compiler load the output's state again, as a store
// through output_stream.write would.
class room_writer {
 public:
  explicit room_writer(output_sink& output)
      : output_(output), room_(output.room_for(most_written_per_invocation)), at_(room_.start) {}
  // Makes sure the room holds one more invocation's pieces.
  void make_room() {
    if (static_cast<std::size_t>(room_.end - at_) >= most_written_per_invocation) return;
    output_.keep_room_to(at_);
    room_ = output_.room_for(most_written_per_invocation);
    at_ = room_.start;
  }
  // `bytes` has 1 to short_piece bytes.
  void write(std::string_view bytes) {
    copy_short(at_, bytes.data(), bytes.size());
    at_ += bytes.size();
  }
  // Hands what was written over to the output.
  void finish() { output_.keep_room_to(at_); }

 private:
  output_sink& output_;
  output_sink::room room_;
  char* at_;
};

// How the rule of "%M," is applied: to one invocation, whatever it holds (the handler), or to
// a run of invocations of macros whose short texts are written as they stand, with the few
// bytes of plain text between them (the shortcut), which stops before the first it cannot
// take so.
enum class invoking { one, plain_run };

// The rule of "%M,": the name ends at the first "%" or line feed; a defined one is replaced by
// its text, scanned unless it holds no directive; anything else is written back. `position`
// indexes the name, just after the keyword, in `text`. Returns whether it took an invocation,
// which invoking::one always does (perhaps waiting for more text).
template <invoking how>
bool carry_out_invocations(invocation_depth& depth, scan_context& context, std::string_view text,
                           std::size_t& position) {
  const macro_table& table = context.run.macro_list;
  if constexpr (how == invoking::one) {
    const std::size_t stop = name_stop(text, position);
    const std::string_view window = text.substr(position, invocation_name_limit);
    if (stop == std::string_view::npos && window.size() < invocation_name_limit &&
        wait_for_more(context)) {
      return true;
    }
    const macro_def* found = named_definition(table, text, position, stop);
    if (found == nullptr) {
      write_back(context, text, window, stop, position);
      return true;
    }
    const std::size_t keyword_at = position - invoke_keyword.size();
    const std::string_view name = window.substr(0, stop);
    position += stop + 1;
    const std::shared_ptr<const std::string>& to_scan = found->text_to_scan();
    if (!to_scan) {
      // Counted like any other, though it is active only while its text is written.
      check_nesting(depth, name);
      write_plain_text(context, text, keyword_at, name, found->text());
      return true;
    }
    context.text = text;
    context.directive = keyword_at;
    scan_definition(depth, context, name, to_scan);
    return true;
  } else {
    // An invocation here would be one too many: the handler reports it. No invocation that
    // the run writes changes the count.
    if (depth.active.size() == depth.deepest) return false;
    const char* const end = text.data() + text.size();
    room_writer out(context.run.output_stream);
    // The plain text between the last invocation written and the next one's keyword.
    std::string_view between;
    bool taken = false;
    for (std::size_t next = position;;) {
      const std::size_t stop = name_stop(text, next);
      const macro_def* found = named_definition(table, text, next, stop);
      if (found == nullptr || !found->holds_text_of_at_most(short_piece)) break;
      out.make_room();
      if (!between.empty()) out.write(between);
      // A text held right after the name, whose size the stop gives.
      const std::string_view written = found->text_after_name_of(stop);
      if (!written.empty()) out.write(written);
      position = next + stop + 1;
      taken = true;
      const char* keyword = nearby_percent(text.data() + position, end);
      if (keyword == nullptr ||
          end - keyword < static_cast<std::ptrdiff_t>(invoke_keyword.size()) ||
          std::string_view(keyword, invoke_keyword.size()) != invoke_keyword) {
        break;
      }
      between = std::string_view(text.data() + position,
                                 static_cast<std::size_t>(keyword - text.data()) - position);
      next = static_cast<std::size_t>(keyword - text.data()) + invoke_keyword.size();
    }
    out.finish();
    return taken;
  }
}

}  // namespace

void invoke_directive(invocation_depth& depth, scan_context& context, std::string_view text,
                      std::size_t& position) {
  carry_out_invocations<invoking::one>(depth, context, text, position);
}

bool write_plain_invocations(invocation_depth& depth, scan_context& context, std::string_view text,
                             std::size_t& position) {
  // The words are searched as a little-endian machine loads them; elsewhere the handler takes
  // every invocation.
  if constexpr (std::endian::native != std::endian::little) return false;
  return carry_out_invocations<invoking::plain_run>(depth, context, text, position);
}

}  // namespace splyx
