// A literal model of the directive scanner, to check the fast one against.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/scanner.h"

namespace splyx::model {

/// Scans `text` from `position` exactly as the scanner is defined: one character at a time,
/// matching all keywords at once with a candidate set and a count of held characters,
/// writing every character on its own. Slow on purpose; its output must equal scan_text's.
void literal_scan_text(input_file& file, std::string_view text, std::size_t& position,
                       const handler_table& handlers);

}  // namespace splyx::model
