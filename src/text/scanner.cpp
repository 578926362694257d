#include "text/scanner.h"

#include <algorithm>
#include <cstddef>

#include "platform/byte_vectors.h"
#include "platform/inlining.h"
#include "text/byte_search.h"
#include "text/keyword_search.h"

namespace splyx {

namespace {

using keyword_search::block_filter;
using keyword_search::keyword_finder;
using keyword_search::no_keyword;

// Where a keyword that the end of the text cuts off begins, at or after `from`: the first
// "%" among the last few characters that the rest of the text could still complete to a
// keyword. The end of the text when there is none.
std::size_t start_of_cut_keyword(std::string_view text, std::size_t from) {
  constexpr std::size_t longest_cut = keyword_search::longest_keyword - 1;
  std::size_t at = std::max(from, text.size() - std::min(text.size(), longest_cut));
  for (; at < text.size(); ++at) {
    if (text[at] != '%') continue;
    std::string_view rest = text.substr(at);
    for (std::string_view keyword : directive_keywords) {
      if (keyword.size() > rest.size() && keyword.starts_with(rest)) return at;
    }
  }
  return text.size();
}

// Scans `text` from `position` through the next directive with `finder`: writes the text
// before the keyword, calls its handler and returns true, with `position` where the handler
// left it. With no keyword left, writes the rest of the text and returns false; so it does,
// with `position` at the keyword, when `context.needs_more` is set. Out of line, as the
// compiler made it while a second caller had it: scan_text's loop is measured so.
SPLYX_OUT_OF_LINE bool scan_through_next(scan_context& context,
                                         keyword_finder<block_filter::quick>& finder,
                                         std::string_view text, std::size_t& position) {
  std::size_t keyword = no_keyword;
  std::size_t at = finder.next(position, keyword);
  if (at == std::string_view::npos) {
    std::size_t end = context.more_may_follow ? start_of_cut_keyword(text, position) : text.size();
    context.run.output_stream.write(text.substr(position, end - position));
    position = end;
    if (end != text.size()) context.needs_more = true;
    return false;
  }
  // The finder gives a place at or after `position`, inside the text.
  context.run.output_stream.write(std::string_view(text.data() + position, at - position));
  position = at + directive_keywords[keyword].size();
  const directive_handler& handler = context.handlers[keyword];
  // The shortcut takes what needs no more than the text (a run of plain invocations), and
  // leaves the rest, such as a directive that waits for more text, to the full handler.
  if (handler.has_shortcut && handler.take_shortcut(context, text, position)) return true;
  handler.handle(context, text, position);
  if (context.needs_more) {
    position = at;
    return false;
  }
  return true;
}

// The first keyword of `text`, with its index in `keyword`, or npos, found with the thorough
// filter and the instructions of `set`.
std::size_t first_keyword(instruction_set set, std::string_view text, std::size_t& keyword) {
  return platform::run_with<keyword_search::first_keyword_kernel<>>(set, text, keyword);
}

}  // namespace

std::size_t find_first_of_pair(std::string_view text, char a, char b) {
  // The stretches are short: the call into a wider form would cost more than it saves.
  return first_of_either<platform::baseline_bytes>(text, a, b);
}

instruction_set widest_instruction_set() {
  return platform::widest_instruction_set();
}

std::size_t plain_prefix_with(instruction_set set, std::string_view text, bool more_may_follow) {
  std::size_t keyword = no_keyword;
  std::size_t at = first_keyword(set, text, keyword);
  if (at != std::string_view::npos) return at;
  return more_may_follow ? start_of_cut_keyword(text, 0) : text.size();
}

std::size_t plain_prefix(std::string_view text, bool more_may_follow) {
  return plain_prefix_with(widest_instruction_set(), text, more_may_follow);
}

bool holds_directive(std::string_view text) {
  std::size_t keyword = no_keyword;
  return first_keyword(widest_instruction_set(), text, keyword) != std::string_view::npos;
}

void scan_text(scan_context& context, std::string_view text, std::size_t& position) {
  context.memo = {};
  keyword_finder<block_filter::quick> finder(text);
  while (scan_through_next(context, finder, text, position)) {
  }
}

}  // namespace splyx
