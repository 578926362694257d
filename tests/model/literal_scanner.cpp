#include "model/literal_scanner.h"

#include <string>

#include "substitution/macros.h"
#include "text/run_failure.h"

namespace splyx::model {

namespace {

std::size_t active_invocations = 0;

// Counts one invocation for as long as its text is scanned, with the bound and the message
// of the real one.
class active_invocation {
 public:
  explicit active_invocation(std::string_view name) {
    if (active_invocations == max_active_invocations) {
      throw run_failure("Macro nesting deeper than " + std::to_string(max_active_invocations) +
                        " levels at %M," + std::string(name) + "%.  splyx abandoned\n");
    }
    ++active_invocations;
  }
  ~active_invocation() { --active_invocations; }
  active_invocation(const active_invocation&) = delete;
  active_invocation& operator=(const active_invocation&) = delete;
};

}  // namespace

void literal_invoke_directive(scan_context& context, std::string_view text, std::size_t& position) {
  std::string name;
  for (;;) {
    if (position == text.size() || name.size() == invocation_name_limit) break;
    char c = text[position];
    ++position;
    if (c == '%') {
      if (const macro_def* found = find_macro(name)) {
        // Its own copy: a redefinition during the scan must not change the text scanned.
        const std::string definition(found->text());
        active_invocation counted(name);
        scan_context inner{context.file, context.handlers, context.source};
        std::size_t definition_position = 0;
        literal_scan_text(inner, definition, definition_position);
        return;
      }
    }
    name += c;
    if (c == '\n' || c == '%') break;
  }
  output_stream.write("%M,");
  for (char c : name)
    output_stream.write(std::string_view(&c, 1));
}

void literal_scan_text(scan_context& context, std::string_view text, std::size_t& position) {
  const handler_table& handlers = context.handlers;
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
            handlers[k](context, text, position);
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
