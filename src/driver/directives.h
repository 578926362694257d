// The directive handlers of a run, with what each keeps over the run.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "inclusion/include.h"
#include "substitution/date.h"
#include "substitution/macros.h"
#include "text/directive_handler.h"

namespace splyx {

/// The handler of every directive keyword for one run, each with the state of its own that
/// lasts for the run: the search path and depth of inclusion, the depth of invocation.
class run_directives {
 public:
  /// Handlers whose inclusions search `search_path` (see search_directories), whose first
  /// `given_directories` came from --include-dir, and which nest inclusions and invocations
  /// as deep as `deepest_inclusion` and `deepest_invocation` allow.
  explicit run_directives(std::vector<std::string> search_path = {},
                          std::size_t given_directories = 0,
                          std::size_t deepest_inclusion = splyx::deepest_inclusion,
                          std::size_t deepest_invocation = max_active_invocations)
      : inclusions_{.search_path = std::move(search_path),
                    .given_directories = given_directories,
                    .deepest = deepest_inclusion},
        invocations_{.active = {}, .deepest = deepest_invocation} {}
  run_directives(const run_directives&) = delete;
  run_directives& operator=(const run_directives&) = delete;

  /// The table that scans of the run's inputs are given.
  const handler_table& table() const { return table_; }

 private:
  inclusion_state inclusions_;
  invocation_depth invocations_;
  include_handler include_{inclusions_};
  invoke_handler invoke_{invocations_};
  handler_table table_{{include_keyword, include_},
                       {date_keyword, date_directive},
                       {define_keyword, define_directive},
                       {invoke_keyword, invoke_}};
};

}  // namespace splyx
