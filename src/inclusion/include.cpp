#include "inclusion/include.h"

#include "text/scanner.h"

namespace splyx {

void include_directive(input_file&, std::string_view, std::size_t&) {
  output_stream.write(directive_keywords[0]);
}

}  // namespace splyx
