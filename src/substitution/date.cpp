#include "substitution/date.h"

#include "text/scanner.h"

namespace splyx {

void date_directive(input_file&, std::string_view, std::size_t&) {
  output_stream.write(directive_keywords[1]);
}

}  // namespace splyx
