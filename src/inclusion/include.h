// The include directive: inserts the processed text of another file in place.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/directive_handler.h"

namespace splyx {

/// How many inclusions may be active at once: a file named on the command line is level 0,
/// and the directive that would open level deepest_inclusion + 1 ends the run.
inline constexpr std::size_t deepest_inclusion = 200;

/// What the "%include " handler keeps over a run, which the driver builds: where a name that
/// the includer's directory lacks is searched for, and how many inclusions are active.
struct inclusion_state {
  /// The directories of the search path, in order (see search_directories).
  std::vector<std::string> search_path;
  /// How many of the first directories of search_path came from --include-dir; the others
  /// came from SPLYX_PATH.
  std::size_t given_directories = 0;
  std::size_t active_inclusions = 0;
  /// The deepest level that may be opened: deepest_inclusion, unless a test or a fuzzer
  /// reaches the bound sooner.
  std::size_t deepest = deepest_inclusion;
};

/// The handler of "%include ": collects the file name up to the closing "%", processes the
/// named file in place and returns with `position` after the "%". A name cut off by a line
/// feed or the end of the text, or one that does not fit, is written back; when more text may
/// follow the end, a name that the end cuts off waits for it. Raises run_failure when the file
/// cannot be opened and when the inclusion would nest too deep.
void include_directive(inclusion_state& state, scan_context& context, std::string_view text,
                       std::size_t& position);

/// The entry of "%include " in a handler table: include_directive, with a state of the
/// caller's.
class include_handler final : public directive_handler {
 public:
  explicit include_handler(inclusion_state& state) : state_(&state) {}

  void handle(scan_context& context, std::string_view text, std::size_t& position) const override {
    include_directive(*state_, context, text, position);
  }

 private:
  inclusion_state* state_;
};

}  // namespace splyx
