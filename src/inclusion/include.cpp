#include "inclusion/include.h"

#include <algorithm>
#include <string>
#include <vector>

#include "inclusion/resolve.h"
#include "inclusion/search_path.h"
#include "platform/path_syntax.h"
#include "text/reader.h"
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

[[noreturn]] void cannot_open(std::string_view path) {
  throw run_failure("Unable to open file \"" + std::string(path) + "\".  splyx abandoned\n");
}

bool open_candidate(std::string_view path) {
  // A NUL would end the name early for the system and open another file.
  return path.find('\0') == std::string_view::npos && open_current_input(path);
}

void open_or_fail(std::string_view path) {
  if (!open_candidate(path)) cannot_open(path);
}

// Opens the first of the candidates that opens; the message names the first one, the path
// relative to the including file.
std::string_view open_first_or_fail(const std::vector<std::string>& candidates) {
  for (const std::string& candidate : candidates) {
    if (open_candidate(candidate)) return candidate;
  }
  cannot_open(candidates.front());
}

void process_included_file(const std::vector<std::string>& candidates) {
  std::string_view path = open_first_or_fail(candidates);
  input_file included;
  included.path = path;
  process_file(included);
}

void include_file(input_file& file, const std::vector<std::string>& candidates) {
  if (active_inclusions >= deepest_inclusion) {
    throw run_failure("Include nesting deeper than " + std::to_string(deepest_inclusion) +
                      " levels at \"" + candidates.front() + "\".  splyx abandoned\n");
  }
  inclusion_level level;
  if (!current_input.reopenable || !current_input.file.is_regular()) {
    // A pipe cannot be reopened and positioned, nor standard input reopened by a name: it
    // stays open, and the reader keeps what it holds of it.
    input_stream kept = std::move(current_input);
    process_included_file(candidates);
    current_input = std::move(kept);
    return;
  }
  // Only one file is open at a time: the including one is closed, and reopened afterwards
  // where the line after the directive begins.
  file.resume_offset = current_line_end(file);
  current_input = input_stream();
  process_included_file(candidates);
  current_input = input_stream();
  open_or_fail(file.path);
  if (current_input.file.seek(file.resume_offset) != 0) cannot_open(file.path);
}

}  // namespace

void include_directive(input_file& file, std::string_view text, std::size_t& position) {
  std::string_view rest = text.substr(position);
  std::size_t end = rest.substr(0, work_area_size - 1).find_first_of("%\n");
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
  include_file(file, include_candidates(file.path, argument, process_environment(),
                                        include_search_path, platform::directory_separator));
}

}  // namespace splyx
