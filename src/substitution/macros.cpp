#include "substitution/macros.h"

#include "text/scanner.h"

namespace splyx {

void clear_macro_list() {}

void define_directive(input_file&, std::string_view, std::size_t&) {
  output_stream.write(directive_keywords[2]);
}

void invoke_directive(input_file&, std::string_view, std::size_t&) {
  output_stream.write(directive_keywords[3]);
}

}  // namespace splyx
