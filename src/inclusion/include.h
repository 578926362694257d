// The include directive: inserts the processed text of another file in place.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/input_file.h"

namespace splyx {

/// How many inclusions may be active at once: a file named on the command line is level 0,
/// and the directive that would open level deepest_inclusion + 1 ends the run.
inline constexpr std::size_t deepest_inclusion = 200;

/// The handler of "%include ": collects the file name up to the closing "%", processes the
/// named file in place and returns with `position` after the "%". A name cut off by a line
/// feed or the end of the text, or one that does not fit, is written back; when more text may
/// follow the end, a name that the end cuts off waits for it. Raises run_failure when the file
/// cannot be opened and when the inclusion would nest too deep.
void include_directive(scan_context& context, std::string_view text, std::size_t& position);

}  // namespace splyx
