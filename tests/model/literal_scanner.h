// A literal model of the directive scanner and of macro invocation, to check the fast ones
// against.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/scanner.h"

namespace splyx::model {

/// Scans `text` from `position` exactly as the scanner is defined: one character at a time,
/// matching all keywords at once with a candidate set and a count of held characters,
/// writing every character on its own, with the handlers of `context`. Slow on purpose; its
/// output must equal scan_text's.
void literal_scan_text(scan_context& context, std::string_view text, std::size_t& position);

/// Carries out an invocation as it is defined: collects the name one character at a time and
/// scans the macro's text with literal_scan_text and the handlers of `context`, so that a
/// table with this handler checks macro texts against the model too.
void literal_invoke_directive(scan_context& context, std::string_view text, std::size_t& position);

}  // namespace splyx::model
