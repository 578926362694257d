#include "model/literal_scanner.h"

#include <optional>
#include <string>
#include <utility>

#include "substitution/macros.h"
#include "text/run_failure.h"

namespace splyx::model {

namespace {

// Counts one invocation for as long as its text is scanned, with the bound and the message
// of the real one.
class active_invocation {
 public:
  active_invocation(invocation_depth& depth, std::string_view name) : depth_(depth) {
    if (depth_.active == max_active_invocations) {
      throw run_failure("Macro nesting deeper than " + std::to_string(max_active_invocations) +
                        " levels at %M," + std::string(name) + "%.  splyx abandoned\n");
    }
    ++depth_.active;
  }
  ~active_invocation() { --depth_.active; }
  active_invocation(const active_invocation&) = delete;
  active_invocation& operator=(const active_invocation&) = delete;

 private:
  invocation_depth& depth_;
};

// Ends the scan of a macro's text at its first keyword, and notes the whole text it was
// called on, the macro's, as the path of the scan's input_file: the one thing that the scan
// of a macro text shares with the invocation that starts it.
void note_text(scan_context& context, std::string_view text, std::size_t& position) {
  context.file.path = text;
  position = text.size();
}

const handler_table noting_text{{include_keyword, note_text},
                                {date_keyword, note_text},
                                {define_keyword, note_text},
                                {invoke_keyword, note_text}};

// The text of the macro `name`, as it was defined, or nothing when no macro has that name,
// found as the program finds it: its own invocation of `name` looks it up, and writes a text
// without a keyword as it stands, or scans one with a keyword, whose first keyword's handler
// then notes it whole. A name that is not defined is written back as it stood. `name` holds
// no "%" and no line feed, and is shorter than invocation_name_limit.
std::optional<std::string> defined_text(run_state& run, const std::string& name) {
  std::string written;
  output_sink::target previous = run.output_stream.capture_into(written);
  input_file noted;
  scan_context context{run, noted, noting_text};
  const std::string invocation = name + "%";
  std::size_t position = 0;
  invocation_depth depth;
  invoke_directive(depth, context, invocation, position);
  // Writes what is still buffered into `written`.
  run.output_stream.restore(std::move(previous));
  // Noted: the path now shows the text where the table keeps it, until the next definition.
  if (noted.path.data() != nullptr) return std::string(noted.path);
  // A text written as it stands holds no keyword, and so is never this.
  if (written == "%M," + invocation) return std::nullopt;
  return written;
}

}  // namespace

void literal_invoke_directive(invocation_depth& depth, scan_context& context,
                              std::string_view text, std::size_t& position) {
  std::string name;
  for (;;) {
    if (position == text.size() || name.size() == invocation_name_limit) break;
    char c = text[position];
    ++position;
    if (c == '%') {
      // Its own copy: a redefinition during the scan must not change the text scanned.
      if (const std::optional<std::string> definition = defined_text(context.run, name)) {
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
