#include "text/scanner.h"

#include <cstring>

#include "inclusion/include.h"
#include "substitution/date.h"
#include "substitution/macros.h"

namespace splyx {

const handler_table directive_handlers = {include_directive, date_directive, define_directive,
                                          invoke_directive};

namespace {

constexpr std::size_t no_keyword = directive_keywords.size();

// Every keyword begins with "%" and no other "%" stands in one before its last character, so
// a keyword can only start at a "%" and a failed match never hides the start of another:
// testing each "%" against the whole keywords gives what matching one byte at a time gives.
std::size_t keyword_at(std::string_view text, std::size_t at) {
  std::string_view rest = text.substr(at);
  for (std::size_t index = 0; index < directive_keywords.size(); ++index) {
    if (rest.starts_with(directive_keywords[index]))
      return index;
  }
  return no_keyword;
}

}  // namespace

bool scan_through_next_directive(input_file& file, std::string_view text, std::size_t& position,
                                 const handler_table& handlers) {
  std::size_t run_start = position;
  std::size_t search_from = position;
  while (search_from < text.size()) {
    const void* found = std::memchr(text.data() + search_from, '%', text.size() - search_from);
    if (found == nullptr)
      break;
    std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    std::size_t keyword = keyword_at(text, at);
    if (keyword == no_keyword) {
      search_from = at + 1;
      continue;
    }
    output_stream.write(text.substr(run_start, at - run_start));
    position = at + directive_keywords[keyword].size();
    handlers[keyword](file, text, position);
    return true;
  }
  output_stream.write(text.substr(run_start));
  position = text.size();
  return false;
}

void scan_text(input_file& file, std::string_view text, std::size_t& position,
               const handler_table& handlers) {
  while (scan_through_next_directive(file, text, position, handlers)) {
  }
}

}  // namespace splyx
