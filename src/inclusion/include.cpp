#include "inclusion/include.h"

#include <algorithm>
#include <string>
#include <vector>

#include "inclusion/resolve.h"
#include "inclusion/search_path.h"
#include "platform/path_syntax.h"
#include "text/input_source.h"
#include "text/run_failure.h"
#include "text/scanner.h"

namespace splyx {

namespace {

// The argument and its closing "%" must fit in this many characters; what does not is
// written back.
constexpr std::size_t work_area_size = 512;

std::size_t active_inclusions = 0;

// Counts one inclusion as active while it lives, so that a failure that unwinds through any
// number of levels leaves the count right for the next run in the same process.
class inclusion_level {
 public:
  inclusion_level() { ++active_inclusions; }
  ~inclusion_level() { --active_inclusions; }
  inclusion_level(const inclusion_level&) = delete;
  inclusion_level& operator=(const inclusion_level&) = delete;
};

void include_file(scan_context& context, const std::vector<std::string>& candidates) {
  if (active_inclusions >= deepest_inclusion) {
    throw run_failure("Include nesting deeper than " + std::to_string(deepest_inclusion) +
                      " levels at \"" + candidates.front() + "\".  splyx abandoned\n")
        .in_input();
  }
  inclusion_level level;
  read_included_file(context, candidates);
}

}  // namespace

void include_directive(scan_context& context, std::string_view text, std::size_t& position) {
  std::string_view rest = text.substr(position);
  std::size_t end = rest.substr(0, work_area_size - 1).find_first_of("%\n");
  if (end == std::string_view::npos && rest.size() < work_area_size && wait_for_more(context)) {
    return;
  }
  if (end == std::string_view::npos || rest[end] == '\n') {
    // Cut off by the line feed (written back with it), by the end of the text, or too long.
    std::size_t given_up =
        end != std::string_view::npos ? end + 1 : std::min(rest.size(), work_area_size);
    output_stream.write(directive_keywords[0]);
    output_stream.write(rest.substr(0, given_up));
    position += given_up;
    return;
  }
  position += end + 1;
  std::string_view argument = rest.substr(0, end);
  argument.remove_prefix(std::min(argument.find_first_not_of(' '), argument.size()));
  include_file(context, include_candidates(context.file.path, argument, process_environment(),
                                           include_search_path, platform::directory_separator));
}

}  // namespace splyx
