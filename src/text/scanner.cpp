#include "text/scanner.h"

#include <cstddef>

#include "keywords/keyword_search.h"
#include "keywords/near_miss.h"
#include "text/scan_messages.h"

namespace splyx {

namespace {

using keyword_search::block_filter;
using keyword_search::keyword_finder;
using keyword_search::near_misses;
using keyword_search::no_keyword;

// What a scan looks out for besides the directives it carries out, for the warnings.
enum class watching {
  // Nothing: the run gives no warnings, and the handlers' shortcuts may take directives.
  nothing,
  // The directives: each goes to its full handler, which warns where it writes one back.
  directives,
  // The directives and the near misses of the keywords, which the keyword search finds in
  // its own pass over the text.
  near_misses_too,
};

// The search of a scan that watches as `watched` says.
template <watching watched>
using finder_for =
    keyword_finder<block_filter::quick,
                   watched == watching::near_misses_too ? near_misses::found : near_misses::passed>;

// Whether a failure that unwinds through a directive notes where the directive begins: the
// scan of a file's text does, for the reader to tell the place; a macro's text need not, as
// its failures stand where its outermost invocation does.
enum class failures { passed, placed };

// Calls the handler of the keyword `keyword` at `at`, its shortcut first where `watched`
// allows. Returns whether the shortcut took it.
template <watching watched>
inline bool carry_out(scan_context& context, std::size_t keyword, std::string_view text,
                      std::size_t& position) {
  const directive_handler& handler = context.handlers[keyword];
  // The shortcut takes what needs no more than the text (a run of plain invocations), and
  // leaves the rest, such as a directive that waits for more text, to the full handler.
  // Its pieces go straight into the output's buffer, where nothing stands between.
  if constexpr (watched == watching::nothing) {
    if (handler.has_shortcut && context.run.output_stream.writes_as_is() &&
        handler.take_shortcut(context, text, position)) {
      return true;
    }
  }
  handler.handle(context, text, position);
  return false;
}

// The place of the next keyword at or after `from`, with its index in `keyword`, or npos;
// warns of each near miss that the search passes on the way, where it finds them. A near miss
// that the end of the text leaves undecided stops it there, with no_keyword.
template <watching watched>
std::size_t next_keyword(scan_context& context, finder_for<watched>& finder, std::string_view text,
                         std::size_t from, std::size_t& keyword) {
  std::size_t at = finder.next(from, keyword);
  if constexpr (watched == watching::near_misses_too) {
    while (at != std::string_view::npos && keyword == no_keyword &&
           finder.missed() != near_miss::cut_off) {
      warn(context, text, at, near_miss_words(finder.missed()));
      at = finder.next(at + 1, keyword);
    }
  }
  return at;
}

// Writes [from, to) of `text`, the plain text before a keyword or at the end.
void write_plain(scan_context& context, std::string_view text, std::size_t from, std::size_t to) {
  context.run.output_stream.write(std::string_view(text.data() + from, to - from));
}

// Writes the plain text from `position` and stops at `at`, where the end of the text cuts off
// what may be a directive or a near miss: the reader reads more and scans again from there.
void stop_for_more(scan_context& context, std::string_view text, std::size_t& position,
                   std::size_t at) {
  write_plain(context, text, position, at);
  position = at;
  if (at != text.size()) context.needs_more = true;
}

// Scans `text` from `position` through the next directive with `finder`: writes the text
// before the keyword, calls its handler and returns true, with `position` where the handler
// left it. With no keyword left, writes the rest of the text and returns false; so it does,
// with `position` at the keyword, when `context.needs_more` is set.
template <watching watched, failures failed>
bool scan_through_next(scan_context& context, finder_for<watched>& finder, std::string_view text,
                       std::size_t& position) {
  std::size_t keyword = no_keyword;
  std::size_t at = next_keyword<watched>(context, finder, text, position, keyword);
  if (at == std::string_view::npos) {
    stop_for_more(context, text, position,
                  context.more_may_follow ? start_of_cut_keyword(text, position) : text.size());
    return false;
  }
  if (keyword == no_keyword) {
    stop_for_more(context, text, position, at);
    return false;
  }
  // The finder gives a place at or after `position`, inside the text.
  write_plain(context, text, position, at);
  position = at + directive_keywords[keyword].size();
  if constexpr (failed == failures::placed) {
    try {
      if (carry_out<watched>(context, keyword, text, position)) return true;
    } catch (...) {
      context.text = text;
      context.directive = at;
      throw;
    }
  } else {
    if (carry_out<watched>(context, keyword, text, position)) return true;
  }
  if (context.needs_more) {
    position = at;
    return false;
  }
  return true;
}

// scan_text, as `watched` and `failed` ask.
template <watching watched, failures failed>
void scan_all(scan_context& context, std::string_view text, std::size_t& position) {
  finder_for<watched> finder(text, {context.byte_before, context.more_may_follow});
  while (scan_through_next<watched, failed>(context, finder, text, position)) {
  }
}

// scan_text, as `watched` asks.
template <watching watched>
void scan_watching(scan_context& context, std::string_view text, std::size_t& position) {
  if (context.place != nullptr) return scan_all<watched, failures::placed>(context, text, position);
  scan_all<watched, failures::passed>(context, text, position);
}

}  // namespace

void scan_text(scan_context& context, std::string_view text, std::size_t& position) {
  context.first_colon_memo = {};
  context.second_colon_memo = {};
  if (!context.run.messages.warns())
    return scan_watching<watching::nothing>(context, text, position);
  if (context.is_text) return scan_watching<watching::near_misses_too>(context, text, position);
  scan_watching<watching::directives>(context, text, position);
}

}  // namespace splyx
