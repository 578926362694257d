// Macros: "%DM,name:text:%" defines one, "%M,name%" expands it.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/input_file.h"

namespace splyx {

/// Forgets every definition: a run starts with no macros.
void clear_macro_list();

/// The handler of "%DM,": defines or redefines a macro; writes nothing when it succeeds.
void define_directive(input_file& file, std::string_view text, std::size_t& position);

/// The handler of "%M,": scans the named macro's text in place.
void invoke_directive(input_file& file, std::string_view text, std::size_t& position);

}  // namespace splyx
