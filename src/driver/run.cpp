#include "driver/run.h"

#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/depfile.h"
#include "driver/output_file.h"
#include "platform/files.h"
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

// The output file of the run; standard output when it has no redirection.
output_file output;

void begin_run() {
  output_stream.write_to(platform::file::standard_output(), text_mode_line_ends);
  output = output_file();
  current_input = input_stream();
  opened_inputs.stop();
  clear_macro_list();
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
    process_file(record);
    current_input = input_stream();
  }
}

void carry_out(const command_line& line) {
  if (line.depfile) {
    // Before anything is written: the output could otherwise be made and then refused.
    refuse_used_file(*line.depfile, line.output->name, line.inputs);
    opened_inputs.start();
  }
  // The output is opened before any input, so that it exists even when an input fails.
  if (line.output) output.open(*line.output, text_mode_line_ends);
  for (const macro_option& definition : line.definitions) {
    define_macro(definition.name, definition.text);
  }
  process_inputs(line.inputs);
  output.finish();
  if (line.depfile) {
    std::vector<std::string_view> opened;
    for (const opened_file& input : opened_inputs.files()) {
      opened.push_back(input.name);
    }
    refuse_used_file(*line.depfile, line.output->name, opened);
    write_dependency_file(*line.depfile,
                          dependency_rules(line.output->name, opened_inputs.files()));
  }
  opened_inputs.stop();
}

// Ends a failed run: what was written until then stays written, unless an input is the
// output file, which then stays as it was. The message goes to standard error last, so that
// a signal there leaves no temporary file behind. Returns the run's status.
int fail(const run_failure& failure) {
  current_input = input_stream();
  opened_inputs.stop();
  std::string message = failure.message;
  std::string also = output.finish_failed(failure.reason == run_failure::cause::input_is_output);
  if (also != message) message += also;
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
        output.finish();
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
