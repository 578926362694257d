// The include directive: inserts the processed text of another file in place.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/input_file.h"

namespace splyx {

/// The handler of "%include ": collects the file name up to the closing "%", processes the
/// named file in place and returns with `position` after the "%".
void include_directive(input_file& file, std::string_view text, std::size_t& position);

}  // namespace splyx
