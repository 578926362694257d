// A literal model of the directive scanner and of macro invocation, to check the fast ones
// against.
#pragma once

#include <cstddef>
#include <string_view>

#include "substitution/macros.h"
#include "text/scanner.h"

namespace splyx::model {

/// Scans `text` from `position` exactly as the scanner is defined: one character at a time,
/// matching all keywords at once with a candidate set and a count of held characters,
/// writing every character on its own, with the handlers of `context`. Slow on purpose; its
/// output must equal scan_text's.
void literal_scan_text(scan_context& context, std::string_view text, std::size_t& position);

/// How many of the model's invocations are active at once.
struct literal_depth {
  std::size_t active = 0;
  /// The most that may be active at once, as invocation_depth's.
  std::size_t deepest = max_active_invocations;
};

/// Carries out an invocation as it is defined: collects the name one character at a time and
/// scans the macro's text with literal_scan_text and the handlers of `context`, so that a
/// table with this handler checks macro texts against the model too. Counts the active
/// invocations in `depth`.
void literal_invoke_directive(literal_depth& depth, scan_context& context, std::string_view text,
                              std::size_t& position);

/// The entry of "%M," that checks macro texts against the model: literal_invoke_directive,
/// counting in a depth of the caller's.
class literal_invoke_handler final : public directive_handler {
 public:
  explicit literal_invoke_handler(literal_depth& depth) : depth_(&depth) {}

  void handle(scan_context& context, std::string_view text, std::size_t& position) const override {
    literal_invoke_directive(*depth_, context, text, position);
  }

 private:
  literal_depth* depth_;
};

}  // namespace splyx::model
