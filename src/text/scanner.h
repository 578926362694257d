// The directive scanner: finds the directive keywords in a text and writes everything else.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/input_file.h"

namespace splyx {

/// The directive keywords; an index selects a keyword and its handler in directive_handlers.
inline constexpr std::array<std::string_view, 4> directive_keywords = {"%include ", "%DATE%",
                                                                       "%DM,", "%M,"};

/// One handler for each keyword, in the order of directive_keywords.
using handler_table = std::array<directive_handler, directive_keywords.size()>;

/// The handler of each keyword.
extern const handler_table directive_handlers;

/// Scans `text` from `position` to its end: writes its ordinary text to output_stream and
/// hands every complete keyword to its handler. Leaves `position` at the end of the text.
/// Tests may pass handlers of their own.
void scan_text(input_file& file, std::string_view text, std::size_t& position,
               const handler_table& handlers = directive_handlers);

/// Counts the texts whose scan has begun. While it stays the same, a handler is called from
/// the scan of the same text as before, and may reuse what it found out about that text.
std::uint64_t texts_begun();

/// Marks the start of the scan of another text; scan_text does so itself, and so must any
/// other caller of scan_through_next_directive.
void begin_text();

/// Whether `text` holds a directive keyword anywhere.
bool holds_directive(std::string_view text);

/// Scans `text` from `position` through the next directive: writes the text before the
/// keyword, calls its handler and returns true, with `position` where the handler left it.
/// With no keyword left, writes the rest of the text and returns false.
bool scan_through_next_directive(input_file& file, std::string_view text, std::size_t& position,
                                 const handler_table& handlers = directive_handlers);

}  // namespace splyx
