#include "driver/run.h"

#include <cstdio>
#include <new>
#include <optional>
#include <string>

#include "platform/files.h"
#include "substitution/macros.h"
#include "text/input_file.h"
#include "text/reader.h"
#include "text/run_failure.h"

#ifndef SPLYX_VERSION
#define SPLYX_VERSION "unknown"
#endif

namespace splyx {

namespace {

// One format string: "%c" receives the path separator and "%%" prints as "%".
constexpr char usage_format[] =
    "splyx expects arguments, the files to be concatenated to output\n"
    "  If any of these contain the string %%include 'name'%%, the file\n"
    "  'name' will be inserted at that point.\n"
    "  The name may begin with '..%c'.  The path is interpreted\n"
    "  relative to the file from which it was called.\n"
    "\n"
    "  Also processed are %%DATE%%, %%DM,name:subst:%% and %%M,name%%\n"
    "  DM defines a macro, which can be invoked with M.\n"
    "  eg. %%DM,P1:%%P,10,-10,-.5%%:%% will cause any future %%M,P1%%\n"
    "  to be replaced with %%P,10,-10,-.5%% in the output file.\n";

std::string usage_text() {
  char text[sizeof usage_format];
  std::snprintf(text, sizeof text, usage_format, path_separator);
  return text;
}

constexpr line_ends text_mode_line_ends =
    platform::text_mode_ends_lines_with_crlf ? line_ends::crlf : line_ends::as_is;

void begin_run() {
  output_stream.write_to(platform::file::standard_output(), text_mode_line_ends);
  current_input = input_stream();
  clear_macro_list();
}

bool is_redirection(std::string_view argument) {
  return argument.starts_with('>');
}

// The count of ">" that make the redirection: ">>" appends, ">" truncates.
std::size_t redirection_marks(std::string_view argument) {
  return argument.starts_with(">>") ? 2 : 1;
}

// Only the first redirection names the output; a bare ">" or ">>" takes the next argument.
void select_output(std::span<const std::string_view> arguments) {
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    std::string_view argument = arguments[index];
    if (!is_redirection(argument)) continue;
    std::size_t marks = redirection_marks(argument);
    std::string_view name = argument.substr(marks);
    if (name.empty()) {
      if (index + 1 == arguments.size()) {
        throw run_failure("splyx: missing output file name after " +
                          std::string(argument.substr(0, marks)) + "\n");
      }
      name = arguments[index + 1];
    }
    auto mode =
        marks == 2 ? platform::file::write_mode::append : platform::file::write_mode::truncate;
    auto output = platform::file::open_for_writing(std::string(name), mode);
    if (!output) throw run_failure("splyx: unable to open output file " + std::string(name) + "\n");
    output_stream.write_to(std::move(*output), text_mode_line_ends);
    return;
  }
}

void process_inputs(std::span<const std::string_view> arguments) {
  // One record serves every command-line input.
  input_file record;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    std::string_view argument = arguments[index];
    if (is_redirection(argument)) {
      if (argument.size() == redirection_marks(argument)) ++index;
      continue;
    }
    record = input_file{};
    record.path = argument;
    if (!open_current_input(argument)) {
      throw run_failure("Unable to open file " + std::string(argument) + ".  splyx abandoned\n");
    }
    process_file(record);
    current_input = input_stream();
  }
}

// The output of a failed run: what was written until then stays written.
void report(const run_failure& failure) {
  std::string message = failure.message;
  try {
    output_stream.close();
  } catch (const run_failure& also) {
    if (also.message != message) message += also.message;
  }
  platform::write_standard_error(message);
}

}  // namespace

int run(std::span<const std::string_view> arguments) {
  try {
    begin_run();
    if (arguments.empty()) {
      platform::write_standard_error(usage_text());
      return 1;
    }
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "--version")) {
      output_stream.write(arguments[0] == "--help" ? usage_text()
                                                   : std::string("splyx " SPLYX_VERSION "\n"));
      output_stream.close();
      return 0;
    }
    select_output(arguments);
    process_inputs(arguments);
    output_stream.close();
    return 0;
  } catch (const run_failure& failure) {
    current_input = input_stream();
    report(failure);
    return 1;
  } catch (const std::bad_alloc&) {
    current_input = input_stream();
    report(run_failure("splyx: out of memory\n"));
    return 1;
  }
}

}  // namespace splyx
