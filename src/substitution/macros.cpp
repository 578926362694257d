#include "substitution/macros.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "substitution/macro_table.h"
#include "text/run_failure.h"
#include "text/scanner.h"

namespace splyx {

namespace {

macro_table macro_list;

std::size_t active_invocations = 0;

constexpr std::string_view define_keyword = directive_keywords[2];
constexpr std::string_view invoke_keyword = directive_keywords[3];

// The index of the first `a` or `b` in `text` at or after `from`, or npos. Searches in short
// stretches, so that a byte that stands near is found without running memchr far past it.
std::size_t find_either(std::string_view text, std::size_t from, char a, char b) {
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

// Ends the run when the invocation of `name` would be one more than may be active at once.
void check_nesting(std::string_view name) {
  if (active_invocations == max_active_invocations) {
    throw run_failure("Macro nesting deeper than " + std::to_string(max_active_invocations) +
                      " levels at " + std::string(invoke_keyword) + std::string(name) +
                      "%.  splyx abandoned\n")
        .in_input();
  }
}

// Counts one active invocation for as long as its text is being scanned; unwinding from a
// failure deeper down leaves the count right for the next run.
class active_invocation {
 public:
  explicit active_invocation(std::string_view name) {
    check_nesting(name);
    ++active_invocations;
  }
  ~active_invocation() { --active_invocations; }
  active_invocation(const active_invocation&) = delete;
  active_invocation& operator=(const active_invocation&) = delete;
};

}  // namespace

void clear_macro_list() {
  macro_list.clear();
}

void define_macro(std::string_view name, std::string_view text) {
  macro_list.define(name, text);
}

const macro_def* find_macro(std::string_view name) {
  return macro_list.find(name);
}

void define_directive(scan_context& context, std::string_view text, std::size_t& position) {
  // The form is name, ":", text, ":" and "%" within one line. Whatever follows the second
  // colon, if it is not "%" the definition cannot succeed: a third colon, a later "%", the
  // line feed and the end of the text all make it fail.
  const std::size_t size = text.size();
  std::size_t first_colon = colon_search_stop(context, text, position);
  std::size_t second_colon = first_colon < size && text[first_colon] == ':'
                                 ? colon_search_stop(context, text, first_colon + 1)
                                 : first_colon;
  bool two_colons = second_colon != first_colon && second_colon < size && text[second_colon] == ':';
  // Cut off by the end of the text: with more text to come, the definition is undecided.
  if ((second_colon == size || (two_colons && second_colon + 1 == size)) &&
      wait_for_more(context)) {
    return;
  }
  bool closed = two_colons && second_colon + 1 < size && text[second_colon + 1] == '%';
  std::size_t name_start = closed ? text.find_first_not_of(' ', position) : 0;
  if (!closed || name_start >= first_colon) {
    output_stream.write(define_keyword);
    return;
  }
  std::string_view name = text.substr(name_start, first_colon - name_start);
  macro_list.define(name, text.substr(first_colon + 1, second_colon - first_colon - 1));
  position = second_colon + 2;
}

void invoke_directive(scan_context& context, std::string_view text, std::size_t& position) {
  std::string_view window = text.substr(position, invocation_name_limit);
  std::size_t stop = find_first_of_pair(window, '%', '\n');
  if (stop == std::string_view::npos && window.size() < invocation_name_limit &&
      wait_for_more(context)) {
    return;
  }
  if (stop != std::string_view::npos && window[stop] == '%') {
    std::string_view name = window.substr(0, stop);
    if (const macro_def* found = macro_list.find(name)) {
      position += stop + 1;
      if (!found->text_to_scan()) {
        // Counted like any other, though it is active only while its text is written.
        check_nesting(name);
        output_stream.write(found->text());
        return;
      }
      std::shared_ptr<const std::string> definition = found->text_to_scan();
      active_invocation counted(name);
      // A scan of its own, complete in itself, with the handlers and the reader of the text
      // that invokes it.
      scan_context inner{context.file, context.handlers, context.source};
      std::size_t definition_position = 0;
      try {
        scan_text(inner, *definition, definition_position);
      } catch (run_failure& failure) {
        failure.trace.add_macro(name);
        throw;
      }
      return;
    }
  }
  // Written back: the keyword and what the name took, through the "%" or the line feed that
  // ended it; a name that reached the limit or the end of the text stops there.
  std::size_t consumed = stop == std::string_view::npos ? window.size() : stop + 1;
  output_stream.write(invoke_keyword);
  output_stream.write(window.substr(0, consumed));
  position += consumed;
}

}  // namespace splyx
