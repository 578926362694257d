/*
 * Builds a remap request from the parsed command line, hands it to remap::remap_messages, and
 * turns a failure into one report on standard error and status 1.
 */
#include "driver/remap_run.h"

#include <new>
#include <string>
#include <vector>

#include "base/run_failure.h"
#include "messages/messages.h"
#include "platform/files.h"
#include "remap/remap.h"
#include "remap/remap_failure.h"

namespace splyx {

int run_remap(const command_line& line) {
  std::vector<std::string_view> inputs;
  for (const input_argument& input : line.inputs) {
    inputs.push_back(input.name);
  }
  std::optional<run_failure> failure;
  try {
    // `line.remap_map` must hold a value here, as it is dereferenced unchecked.
    remap::remap_request request{
        .map = *line.remap_map, .chain = line.remap_chain, .inputs = inputs};
    if (line.remap_columns) request.columns = *line.remap_columns;
    remap::remap_messages(request);
    return 0;
  } catch (const remap::remap_failure& remap_failure) {
    // An empty message means there is nothing to report, only the status.
    if (remap_failure.message.empty()) return 1;
    failure.emplace("splyx: " + remap_failure.message + "\n");
    // Gives the reason in place.
    if (remap_failure.error != 0) std::move(*failure).because(remap_failure.error);
  } catch (const std::bad_alloc&) {
    failure.emplace("splyx: out of memory\n");
  }
  // Reached only through a handler that filled `failure`, since success returns within the try
  // block.
  platform::write_standard_error(failure_report(*failure, "", line.diagnostics));
  return 1;
}

}  // namespace splyx
