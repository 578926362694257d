// Macros: "%DM,name:text:%" defines one, "%M,name%" expands it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/keywords.h"
#include "text/directive_handler.h"

namespace splyx {

/// The most macro invocations that may be active at once, counted over the whole run, included
/// files and all: a bound that keeps a macro that invokes itself from exhausting the stack.
inline constexpr std::size_t max_active_invocations = 1000;

/// The invocations whose texts are being scanned, outermost first: the state of the "%M,"
/// handler over a run, which the driver builds. A failure leaves them in place as it unwinds,
/// so that the outermost one alone tells the failure every macro on its way, and the texts
/// they stand in live until it has.
struct invocation_depth {
  struct invocation {
    /// Its own copy: the text that invoked it may be a block of a file whose reading a
    /// failure ends before the outermost invocation tells it.
    std::string name;
    /// The macro's text, kept through a redefinition during its scan.
    std::shared_ptr<const std::string> text;
  };
  std::vector<invocation> active;
  /// The most that may be active at once: max_active_invocations, unless a test or a fuzzer
  /// reaches the bound sooner.
  std::size_t deepest = max_active_invocations;
};

/// The handler of "%DM,": defines or redefines a macro in the run's macro_list and writes
/// nothing when the definition is well formed; otherwise writes the keyword back and consumes
/// nothing, so that the rest is scanned as ordinary text.
void define_directive(scan_context& context, std::string_view text, std::size_t& position);

/// The handler of "%M,": scans the named macro's text in place. An undefined or cut-off name
/// is written back with the keyword. Raises run_failure when the invocation would be one more
/// than max_active_invocations, counted in `depth`.
void invoke_directive(invocation_depth& depth, scan_context& context, std::string_view text,
                      std::size_t& position);

/// invoke_directive's rule applied to a run: the invocation whose name begins at `position`
/// and those that follow it within a few bytes of plain text, as long as each names a macro
/// whose short text holds no directive keyword, and so is written as it stands, straight into
/// the output's buffer (output_sink::writes_as_is). Writes them with the text between them
/// and advances `position` past the last; returns false, having done nothing, when the first
/// is not one.
bool write_plain_invocations(invocation_depth& depth, scan_context& context, std::string_view text,
                             std::size_t& position);

/// The entry of "%M," in a handler table: invoke_directive, with write_plain_invocations as
/// its shortcut, counting the active invocations in a depth of the caller's.
class invoke_handler final : public directive_handler {
 public:
  explicit invoke_handler(invocation_depth& depth) : directive_handler(true), depth_(&depth) {}

  void handle(scan_context& context, std::string_view text, std::size_t& position) const override {
    invoke_directive(*depth_, context, text, position);
  }
  bool take_shortcut(scan_context& context, std::string_view text,
                     std::size_t& position) const override {
    return write_plain_invocations(*depth_, context, text, position);
  }

 private:
  invocation_depth* depth_;
};

}  // namespace splyx
