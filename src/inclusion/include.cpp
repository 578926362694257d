#include "inclusion/include.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <string>
#include <vector>

#include "base/keywords.h"
#include "base/run_failure.h"
#include "base/shown_text.h"
#include "inclusion/resolve.h"
#include "inclusion/search_path.h"
#include "platform/path_syntax.h"
#include "text/reader.h"
#include "text/scan_context.h"
#include "text/scan_messages.h"

namespace splyx {

namespace {

// The argument and its closing "%" must fit in this many characters.
constexpr std::size_t work_area_size = include_argument_limit;

// Counts one inclusion as active while it lives, so that a failure that unwinds through any
// number of levels leaves the count right.
class inclusion_level {
 public:
  explicit inclusion_level(inclusion_state& state) : state_(state) { ++state_.active_inclusions; }
  ~inclusion_level() { --state_.active_inclusions; }
  inclusion_level(const inclusion_level&) = delete;
  inclusion_level& operator=(const inclusion_level&) = delete;

 private:
  inclusion_state& state_;
};

// A variable that a hint names has at most this many characters, so that the text the hint
// looks at after a directive is bounded, as a directive's own is.
constexpr std::size_t longest_hinted_variable = 64;

// How many characters of a variable's name `text` begins with (letters, digits and "_"), up
// to longest_hinted_variable.
std::size_t variable_word_size(std::string_view text) {
  std::size_t size = 0;
  while (size < std::min(text.size(), longest_hinted_variable) &&
         (std::isalnum(static_cast<unsigned char>(text[size])) != 0 || text[size] == '_'))
    ++size;
  return size;
}

// What an include `argument` that did not open may have been meant as, given the text
// `after` its closing "%"; empty when nothing is known.
std::string hint_for(std::string_view argument, std::string_view after) {
  if (argument.empty()) {
    // "%include %NAME%\x.txt%" ends at the second "%", with an empty name: the word after it
    // was meant as a variable, as cmd writes one.
    std::size_t word = variable_word_size(after);
    if (word > 0 && word < after.size() && after[word] == '%') {
      std::string variable = shown_text(after.substr(0, word));
      return "a name ends at the first %; for the variable " + variable + ", write $" + variable;
    }
  }
  if (argument.size() >= 2 && argument.front() == '"' && argument.back() == '"')
    return "the quotes are part of the name; write the name without them";
  return "";
}

// How the candidate at `index` of `candidates` was found, for the record of --trace: the
// search directories follow the path beside the includer, those of --include-dir first.
void note_how_found(const inclusion_state& state, const include_candidates& candidates,
                    std::size_t index, opened_record& record) {
  if (!candidates.beside_includer) {
    record.how = found_by::as_written;
  } else if (index == 0) {
    record.how = found_by::beside_includer;
  } else if (index <= state.given_directories) {
    record.how = found_by::include_directory;
    record.entry = index;
  } else {
    record.how = found_by::path_variable;
    record.entry = index - state.given_directories;
  }
}

// Gives the record of --trace for the file that `argument`, the directive that `context`
// noted, opened as `opened_name`: candidate `index` of `candidates`.
void trace_inclusion(const inclusion_state& state, const scan_context& context,
                     const include_candidates& candidates, std::size_t index,
                     std::string_view argument, std::string_view opened_name) {
  opened_record record;
  record.depth = state.active_inclusions;
  record.name = argument;
  record.path = opened_name;
  note_how_found(state, candidates, index, record);
  std::vector<message_step> macros;
  record.directive = directive_place(context, context.text, context.directive, macros, false);
  context.run.messages.trace(record);
}

// Reads the first of `candidates` that opens in place of the directive that names it: the
// includer steps aside, the file is opened on top of it and processed, and closed again.
// Raises run_failure, naming the first candidate, when none can be opened, with the others
// tried and what `argument`, followed by `after` on its line, may have been meant as.
void include_file(inclusion_state& state, scan_context& context,
                  const include_candidates& candidates, std::string_view argument,
                  std::string_view after) {
  const std::vector<std::string>& paths = candidates.paths;
  if (state.active_inclusions >= state.deepest) {
    throw run_failure("Include nesting deeper than " + std::to_string(state.deepest) +
                      " levels at \"" + paths.front() + "\".  splyx abandoned\n")
        .in_input();
  }
  inclusion_level level(state);
  input_stack& input = context.run.current_input;
  input_stack::inclusion aside = input.step_aside();
  bool traces = context.run.messages.traces();
  // The name that opened, which the trace and the source map give.
  bool names = context.run.settings.names_opened_files;
  std::string opened_name;
  // Why the first candidate, the one the message names, did not open.
  int first_error = 0;
  auto opens = [&](const std::string& path) {
    int error = input.open(path, input_origin::indirect, names ? &opened_name : nullptr);
    if (first_error == 0) first_error = error;
    return error == 0;
  };
  auto path = std::find_if(paths.begin(), paths.end(), opens);
  if (path == paths.end()) {
    run_failure failure = unable_to_open_included(paths.front(), first_error);
    failure.trace.also_tried.assign(paths.begin() + 1, paths.end());
    failure.trace.hint = hint_for(argument, after);
    throw failure;
  }
  if (traces) {
    trace_inclusion(state, context, candidates, static_cast<std::size_t>(path - paths.begin()),
                    argument, opened_name);
  }
  input_file included;
  included.path = *path;
  included.opened_as = opened_name;
  process_file(context.run, included, context.handlers, &context);
}

}  // namespace

void include_directive(inclusion_state& state, scan_context& context, std::string_view text,
                       std::size_t& position) {
  std::string_view rest = text.substr(position);
  std::size_t end = rest.substr(0, work_area_size - 1).find_first_of("%\n");
  if (end == std::string_view::npos && rest.size() < work_area_size && wait_for_more(context)) {
    return;
  }
  if (end == std::string_view::npos || rest[end] == '\n') {
    // Cut off by the line feed (written back with it), by the end of the text, or too long.
    std::size_t given_up =
        end != std::string_view::npos ? end + 1 : std::min(rest.size(), work_area_size);
    if (context.run.messages.warns()) {
      bool too_long = end == std::string_view::npos && rest.size() >= work_area_size - 1;
      warn(context, text, position - include_keyword.size(),
           too_long ? "include name longer than " + std::to_string(work_area_size - 1) + " bytes"
                    : std::string(named_in_messages(include_keyword)) + " without its closing %");
    }
    // The keyword as it stands in the text, and what the name took.
    write_as_copied(context, text, position - include_keyword.size(),
                    include_keyword.size() + given_up);
    position += given_up;
    return;
  }
  std::string_view argument = rest.substr(0, end);
  argument.remove_prefix(std::min(argument.find_first_not_of(' '), argument.size()));
  // An empty name never opens, and its hint looks at the word after it and the character
  // after that: they are waited for when the end of the text cuts them off, so that where a
  // block ends never shows.
  std::string_view after = rest.substr(end + 1);
  if (argument.empty() && variable_word_size(after) == after.size() &&
      after.size() <= longest_hinted_variable && wait_for_more(context)) {
    return;
  }
  context.text = text;
  context.directive = position - include_keyword.size();
  position += end + 1;
  include_file(state, context,
               candidates_for(context.file.path, argument, process_environment(), state.search_path,
                              platform::directory_separator),
               argument, after);
}

}  // namespace splyx
