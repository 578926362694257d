#include "model/literal_scanner.h"

namespace splyx::model {

void literal_scan_text(input_file& file, std::string_view text, std::size_t& position,
                       const handler_table& handlers) {
  begin_text();
  unsigned candidates = 0;  // one bit per keyword index
  std::size_t held = 0;     // characters held back, which is also how many have matched
  while (position < text.size()) {
    char c = text[position];
    ++position;
    if (candidates != 0) {
      bool completed = false;
      for (std::size_t k = 0; k < directive_keywords.size() && !completed; ++k) {
        if ((candidates & (1u << k)) == 0) continue;
        if (c == directive_keywords[k][held]) {
          if (held + 1 == directive_keywords[k].size()) {
            handlers[k](file, text, position);
            candidates = 0;
            held = 0;
            completed = true;
          }
        } else {
          candidates &= ~(1u << k);
        }
      }
      if (completed) continue;
      if (candidates != 0) {
        ++held;
        continue;
      }
      // The match failed at c: the held characters are written as they stand, and c is
      // examined afresh.
      for (std::size_t i = position - 1 - held; i < position - 1; ++i) {
        output_stream.write(text.substr(i, 1));
      }
      held = 0;
    }
    for (std::size_t k = 0; k < directive_keywords.size(); ++k) {
      if (directive_keywords[k][0] == c) candidates |= 1u << k;
    }
    if (candidates != 0) {
      held = 1;
    } else {
      output_stream.write(text.substr(position - 1, 1));
    }
  }
  for (std::size_t i = position - held; i < position; ++i)
    output_stream.write(text.substr(i, 1));
}

}  // namespace splyx::model
