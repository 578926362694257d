#include "text/scanner.h"

#include <cstddef>

#include "keywords/keyword_search.h"
#include "keywords/near_miss.h"
#include "text/scan_messages.h"

namespace splyx {

namespace {

using keyword_search::block_filter;
using keyword_search::keyword_finder;
using keyword_search::no_keyword;

// How a scan treats the text it writes as it stands. A watched scan takes every directive to
// its full handler, which watches what it writes too.
enum class plain_text {
  // Writes it.
  written,
  // Looks through it for near misses of the keywords first, for the warnings.
  watched,
};

// Writes [from, to) of `text`, the plain text before a keyword or at the end, as `plain` asks.
template <plain_text plain>
void write_plain(scan_context& context, std::string_view text, std::size_t from, std::size_t to) {
  if constexpr (plain == plain_text::watched) warn_of_near_misses(context, text, from, to);
  context.run.output_stream.write(std::string_view(text.data() + from, to - from));
}

// Whether a failure that unwinds through a directive notes where the directive begins: the
// scan of a file's text does, for the reader to tell the place; a macro's text need not, as
// its failures stand where its outermost invocation does.
enum class failures { passed, placed };

// Calls the handler of the keyword `keyword` at `at`, its shortcut first where `plain` allows.
// Returns whether the shortcut took it.
template <plain_text plain>
inline bool carry_out(scan_context& context, std::size_t keyword, std::string_view text,
                      std::size_t& position) {
  const directive_handler& handler = context.handlers[keyword];
  // The shortcut takes what needs no more than the text (a run of plain invocations), and
  // leaves the rest, such as a directive that waits for more text, to the full handler.
  // Its pieces go straight into the output's buffer, where nothing stands between.
  if constexpr (plain == plain_text::written) {
    if (handler.has_shortcut && context.run.output_stream.writes_as_is() &&
        handler.take_shortcut(context, text, position)) {
      return true;
    }
  }
  handler.handle(context, text, position);
  return false;
}

// Scans `text` from `position` through the next directive with `finder`: writes the text
// before the keyword, calls its handler and returns true, with `position` where the handler
// left it. With no keyword left, writes the rest of the text and returns false; so it does,
// with `position` at the keyword, when `context.needs_more` is set.
template <plain_text plain, failures failed>
bool scan_through_next(scan_context& context, keyword_finder<block_filter::quick>& finder,
                       std::string_view text, std::size_t& position) {
  std::size_t keyword = no_keyword;
  std::size_t at = finder.next(position, keyword);
  if (at == std::string_view::npos) {
    std::size_t end = context.more_may_follow ? start_of_cut_keyword(text, position) : text.size();
    // A near miss that the end cuts off waits for the rest of it as a keyword does.
    if constexpr (plain == plain_text::watched) {
      if (context.more_may_follow) end = std::min(end, start_of_cut_near_miss(text, position));
    }
    write_plain<plain>(context, text, position, end);
    position = end;
    if (end != text.size()) context.needs_more = true;
    return false;
  }
  // The finder gives a place at or after `position`, inside the text.
  write_plain<plain>(context, text, position, at);
  position = at + directive_keywords[keyword].size();
  if constexpr (failed == failures::placed) {
    try {
      if (carry_out<plain>(context, keyword, text, position)) return true;
    } catch (...) {
      context.text = text;
      context.directive = at;
      throw;
    }
  } else {
    if (carry_out<plain>(context, keyword, text, position)) return true;
  }
  if (context.needs_more) {
    position = at;
    return false;
  }
  return true;
}

// scan_text, as `plain` and `failed` ask.
template <plain_text plain, failures failed>
void scan_all(scan_context& context, std::string_view text, std::size_t& position) {
  keyword_finder<block_filter::quick> finder(text);
  while (scan_through_next<plain, failed>(context, finder, text, position)) {
  }
}

}  // namespace

void scan_text(scan_context& context, std::string_view text, std::size_t& position) {
  context.first_colon_memo = {};
  context.second_colon_memo = {};
  bool warns = context.run.messages.warns();
  if (context.place != nullptr) {
    if (warns) return scan_all<plain_text::watched, failures::placed>(context, text, position);
    return scan_all<plain_text::written, failures::placed>(context, text, position);
  }
  if (warns) return scan_all<plain_text::watched, failures::passed>(context, text, position);
  scan_all<plain_text::written, failures::passed>(context, text, position);
}

}  // namespace splyx
