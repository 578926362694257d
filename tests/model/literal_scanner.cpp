#include "model/literal_scanner.h"

#include <optional>
#include <string>
#include <utility>

#include "base/run_failure.h"
#include "substitution/macros.h"

namespace splyx::model {

namespace {

// Counts one invocation for as long as its text is scanned, with the bound and the message
// of the real one.
class active_invocation {
 public:
  active_invocation(literal_depth& depth, std::string_view name) : depth_(depth) {
    if (depth_.active == depth_.deepest) {
      throw run_failure("Macro nesting deeper than " + std::to_string(depth_.deepest) +
                        " levels at %M," + std::string(name) + "%.  splyx abandoned\n");
    }
    ++depth_.active;
  }
  ~active_invocation() { --depth_.active; }
  active_invocation(const active_invocation&) = delete;
  active_invocation& operator=(const active_invocation&) = delete;

 private:
  literal_depth& depth_;
};

// The text of the macro `name` as the run's table holds it, or nothing when no macro has
// that name: its own copy, so that a redefinition during the scan does not change the text
// scanned.
std::optional<std::string> defined_text(macro_table& table, const std::string& name) {
  const macro_def* found = table.find(name);
  if (found == nullptr) return std::nullopt;
  return std::string(found->text());
}

}  // namespace

void literal_invoke_directive(literal_depth& depth, scan_context& context, std::string_view text,
                              std::size_t& position) {
  std::string name;
  for (;;) {
    if (position == text.size() || name.size() == invocation_name_limit) break;
    char c = text[position];
    ++position;
    if (c == '%') {
      // Its own copy: a redefinition during the scan must not change the text scanned.
      if (const std::optional<std::string> definition =
              defined_text(context.run.macro_list, name)) {
        active_invocation counted(depth, name);
        scan_context inner{context.run, context.file, context.handlers};
        std::size_t definition_position = 0;
        literal_scan_text(inner, *definition, definition_position);
        return;
      }
    }
    name += c;
    if (c == '\n' || c == '%') break;
  }
  output_sink& output = context.run.output_stream;
  output.write("%M,");
  for (char c : name)
    output.write(std::string_view(&c, 1));
}

void literal_scan_text(scan_context& context, std::string_view text, std::size_t& position) {
  const handler_table& handlers = context.handlers;
  output_sink& output = context.run.output_stream;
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
            handlers[k].handle(context, text, position);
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
        output.write(text.substr(i, 1));
      }
      held = 0;
    }
    for (std::size_t k = 0; k < directive_keywords.size(); ++k) {
      if (directive_keywords[k][0] == c) candidates |= 1u << k;
    }
    if (candidates != 0) {
      held = 1;
    } else {
      output.write(text.substr(position - 1, 1));
    }
  }
  for (std::size_t i = position - held; i < position; ++i)
    output.write(text.substr(i, 1));
}

}  // namespace splyx::model
