#include "text/scanner.h"

#include <cstddef>

#include "platform/inlining.h"
#include "text/keyword_search.h"

namespace splyx {

namespace {

using keyword_search::block_filter;
using keyword_search::keyword_finder;
using keyword_search::no_keyword;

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

}  // namespace

void scan_text(scan_context& context, std::string_view text, std::size_t& position) {
  context.memo = {};
  keyword_finder<block_filter::quick> finder(text);
  while (scan_through_next(context, finder, text, position)) {
  }
}

}  // namespace splyx
