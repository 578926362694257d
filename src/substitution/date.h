// The date stamp: "%DATE%" becomes the current date.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/input_file.h"

namespace splyx {

/// The handler of "%DATE%": writes the date as "%Y %B %d"; consumes nothing.
void date_directive(input_file& file, std::string_view text, std::size_t& position);

}  // namespace splyx
