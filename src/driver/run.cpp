#include "driver/run.h"

#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/depfile.h"
#include "inclusion/include.h"
#include "platform/files.h"
#include "substitution/date.h"
#include "substitution/macros.h"
#include "text/input_file.h"
#include "text/opened_files.h"
#include "text/reader.h"
#include "text/run_failure.h"

#ifndef SPLYX_VERSION
#define SPLYX_VERSION "unknown"
#endif

namespace splyx {

namespace {

// The handler of each keyword, in the order of directive_keywords.
constexpr handler_table directive_handlers = {include_directive, date_directive, define_directive,
                                              invoke_directive};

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
  opened_inputs.stop();
  clear_macro_list();
}

void open_output(const output_redirection& output) {
  auto mode =
      output.append ? platform::file::write_mode::append : platform::file::write_mode::truncate;
  auto opened = platform::file::open_for_writing(std::string(output.name), mode);
  if (!opened) {
    throw run_failure("splyx: unable to open output file " + std::string(output.name) + "\n");
  }
  output_stream.write_to(std::move(*opened), text_mode_line_ends);
}

void process_inputs(const std::vector<std::string_view>& inputs) {
  // One record serves every command-line input.
  input_file record;
  for (std::string_view input : inputs) {
    record = input_file{};
    record.path = input;
    if (input == "-") {
      // Its name has no directory: includes in it are taken relative to the working one.
      use_standard_input();
    } else if (!open_current_input(input, input_origin::command_line)) {
      throw run_failure("Unable to open file " + std::string(input) + ".  splyx abandoned\n");
    }
    process_file(record, directive_handlers);
    current_input = input_stream();
  }
}

void carry_out(const command_line& line) {
  if (line.depfile) opened_inputs.start();
  // The output is opened before any input, so that it exists even when an input fails.
  if (line.output) open_output(*line.output);
  for (const macro_option& definition : line.definitions) {
    define_macro(definition.name, definition.text);
  }
  process_inputs(line.inputs);
  output_stream.close();
  if (line.depfile) {
    write_dependency_file(*line.depfile,
                          dependency_rules(line.output->name, opened_inputs.files()));
  }
  opened_inputs.stop();
}

// Ends a failed run: what was written until then stays written, and the message goes to
// standard error. Returns the run's status.
int fail(const run_failure& failure) {
  current_input = input_stream();
  opened_inputs.stop();
  std::string message = failure.message;
  try {
    output_stream.close();
  } catch (const run_failure& also) {
    if (also.message != message) message += also.message;
  }
  platform::write_standard_error(message);
  return 1;
}

}  // namespace

int run(std::span<const std::string_view> arguments) {
  try {
    begin_run();
    command_line line = parse_command_line(arguments);
    switch (line.what) {
      case request::usage:
        platform::write_standard_error(usage_text());
        return 1;
      case request::help:
      case request::version:
        output_stream.write(line.what == request::help ? usage_text()
                                                       : std::string("splyx " SPLYX_VERSION "\n"));
        output_stream.close();
        return 0;
      case request::run:
        carry_out(line);
        return 0;
    }
    return 0;
  } catch (const run_failure& failure) {
    return fail(failure);
  } catch (const std::bad_alloc&) {
    return fail(run_failure("splyx: out of memory\n"));
  }
}

}  // namespace splyx
