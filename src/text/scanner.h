// The directive scanner: finds the directive keywords in a text and writes everything else.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "keywords/directive_search.h"
#include "text/directive_handler.h"
#include "text/scan_context.h"

namespace splyx {

/// Scans `text` from `position` to its end: writes its ordinary text to the run's output_stream and
/// hands every complete keyword to its handler in `context`. Leaves `position` at the end of
/// the text, or, when more text may follow and a keyword or a directive is cut off by the
/// end, at that keyword's "%" with `context.needs_more` set and the rest unwritten.
void scan_text(scan_context& context, std::string_view text, std::size_t& position);

}  // namespace splyx
