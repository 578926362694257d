#include "substitution/macros.h"

#include <algorithm>
#include <cstring>
#include <functional>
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

// Where the last search for a colon began and stopped (at the colon, the line feed or the end
// of the text), in the text whose scan was the texts_begun()-th. A line full of definitions
// that never close would otherwise be searched to its end once for each of them.
struct colon_search {
  std::uint64_t text = 0;
  const char* from = nullptr;
  const char* stop = nullptr;
};
colon_search last_colon_search;

// The next colon at or after `from` in the line that `from` stands in, or npos when the line
// or the text ends first.
std::size_t colon_in_line(std::string_view text, std::size_t from) {
  const char* start = text.data() + from;
  const char* end = text.data() + text.size();
  colon_search& last = last_colon_search;
  // Still the same text, and no colon or line feed between `from` and where it stopped.
  bool known = last.text == texts_begun() && last.from >= text.data() && last.from <= start &&
               start <= last.stop && last.stop <= end;
  if (!known) {
    std::size_t found = find_either(text, from, ':', '\n');
    last = {texts_begun(), start, found == std::string_view::npos ? end : text.data() + found};
  }
  return last.stop != end && *last.stop == ':' ? static_cast<std::size_t>(last.stop - text.data())
                                               : std::string_view::npos;
}

// Counts one active invocation for as long as its text is being scanned; unwinding from a
// failure deeper down leaves the count right for the next run.
// Ends the run when the invocation of `name` would be one more than may be active at once.
void check_nesting(std::string_view name) {
  if (active_invocations == max_active_invocations) {
    throw run_failure("Macro nesting deeper than " + std::to_string(max_active_invocations) +
                      " levels at " + std::string(invoke_keyword) + std::string(name) +
                      "%.  splyx abandoned\n");
  }
}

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

void define_directive(input_file&, std::string_view text, std::size_t& position) {
  // The form is name, ":", text, ":" and "%" within one line. Whatever follows the second
  // colon, if it is not "%" the definition cannot succeed: a third colon, a later "%", the
  // line feed and the end of the text all make it fail.
  std::size_t first_colon = colon_in_line(text, position);
  std::size_t second_colon = first_colon == std::string_view::npos
                                 ? std::string_view::npos
                                 : colon_in_line(text, first_colon + 1);
  bool closed = second_colon != std::string_view::npos && second_colon + 1 < text.size() &&
                text[second_colon + 1] == '%';
  std::size_t name_start = closed ? text.find_first_not_of(' ', position) : 0;
  if (!closed || name_start >= first_colon) {
    output_stream.write(define_keyword);
    return;
  }
  std::string_view name = text.substr(name_start, first_colon - name_start);
  macro_list.define(name, text.substr(first_colon + 1, second_colon - first_colon - 1));
  position = second_colon + 2;
}

void invoke_directive(input_file& file, std::string_view text, std::size_t& position) {
  std::string_view window = text.substr(position, invocation_name_limit);
  std::size_t stop = find_either(window, 0, '%', '\n');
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
      std::size_t definition_position = 0;
      scan_text(file, *definition, definition_position);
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
