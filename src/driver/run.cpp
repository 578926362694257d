#include "driver/run.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/run_failure.h"
#include "driver/command_line.h"
#include "driver/depfile.h"
#include "driver/directives.h"
#include "driver/help_text.h"
#include "driver/input_list.h"
#include "driver/output_file.h"
#include "driver/remap_run.h"
#include "inclusion/search_path.h"
#include "platform/arguments.h"
#include "platform/environment.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/named_output.h"
#include "platform/path_syntax.h"
#include "platform/spool.h"
#include "text/input_file.h"
#include "text/reader.h"
#include "text/run_state.h"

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

// Where an input comes from: its name on the command line, standard input, a list, or a
// wildcard of the command line.
enum class input_kind { named_file, standard_input, listed_file, matched_file, unmatched_pattern };

// Gives the record of --trace for the input `name` of the kind `kind`, opened as
// `opened_name`, from the list `list` for a listed file.
void trace_input(run_state& run, std::string_view name, input_kind kind,
                 std::string_view opened_name, std::string_view list) {
  opened_record opened;
  opened.name = name;
  opened.path = opened_name;
  if (kind == input_kind::standard_input) {
    opened.how = found_by::standard_input;
  } else if (kind == input_kind::listed_file) {
    opened.how = found_by::list;
    opened.list = list;
  }
  run.messages.trace(opened);
}

// Processes one input of `run` with `handlers`, with `record` serving every command-line
// input. The run's first input keeps a byte order mark. `list` is the name of the list that
// gave a listed file.
void process_input(run_state& run, const handler_table& handlers, std::string_view name,
                   input_kind kind, bool first, input_file& record, std::string_view list) {
  record = input_file{};
  record.path = name;
  record.keeps_byte_order_mark = first;
  // A listed file, or one that a wildcard found, gets an empty rule in a dependency file, as
  // an included one does: the makefile does not name it, so it may go away with its line in
  // the list, or with the file itself.
  input_origin origin = kind == input_kind::listed_file || kind == input_kind::matched_file
                            ? input_origin::indirect
                            : input_origin::command_line;
  bool traces = run.messages.traces();
  std::string opened_name;
  if (kind == input_kind::standard_input) {
    // Its name has no directory: includes in it are taken relative to the working one.
    run.current_input.open_standard_input();
    opened_name = "-";
  } else if (int error = run.current_input.open(
                 name, origin, run.settings.names_opened_files ? &opened_name : nullptr);
             error != 0) {
    run_failure failure("Unable to open file " + std::string(name) + ".  splyx abandoned\n");
    // The system's words for a name with "*" or "?" in it would not tell what went wrong.
    if (kind == input_kind::unmatched_pattern) {
      throw std::move(failure).because(std::string_view("no file matches the pattern"));
    }
    throw std::move(failure).because(error);
  }
  if (traces) trace_input(run, name, kind, opened_name, list);
  record.opened_as = opened_name;
  process_file(run, record, handlers);
  run.current_input.close();
}

// One input of the command line with its wildcards expanded: a file, or a list.
struct run_input {
  input_argument::kind what = input_argument::kind::file;
  std::string name;
  platform::name_origin origin = platform::name_origin::as_written;
};

// The command line's inputs, each wildcard expanded once, before the output is opened, so
// that the early checks and the input pass see the same names. A file that a pattern
// matches is left out when it is the output (the same file, or the same name where the
// output is no regular file yet) or the output's spool, as `copy *.txt all.txt` leaves out
// its own target.
std::vector<run_input> expanded_inputs(const command_line& line) {
  std::string output_name(line.output ? line.output->name : "-");
  std::optional<platform::file_identity> output_identity = platform::identity_of(output_name);
  bool output_is_descriptor = platform::descriptor_named(output_name).has_value();
  auto is_output = [&](const std::string& match) {
    if (output_identity) return platform::stands_for(match, *output_identity);
    if (output_is_descriptor) return false;
    return std::filesystem::path(std::u8string(match.begin(), match.end())).lexically_normal() ==
           std::filesystem::path(std::u8string(output_name.begin(), output_name.end()))
               .lexically_normal();
  };
  auto left_out = [&](const std::string& match) {
    return is_output(match) ||
           (!output_is_descriptor && platform::is_spool_beside(match, output_name));
  };
  std::vector<run_input> inputs;
  for (const input_argument& input : line.inputs) {
    if (input.what != input_argument::kind::file) {
      inputs.push_back({input.what, std::string(input.name)});
      continue;
    }
    // Windows programs expand their own wildcards; elsewhere the name comes back as it is.
    for (platform::expanded_name& name : platform::expand_wildcards(input.name, left_out)) {
      inputs.push_back({input.what, std::move(name.name), name.origin});
    }
  }
  return inputs;
}

void process_inputs(run_state& run, const handler_table& handlers,
                    const std::vector<run_input>& inputs) {
  input_file record;
  bool first = true;
  auto process = [&](std::string_view name, input_kind kind, std::string_view list = {}) {
    process_input(run, handlers, name, kind, first, record, list);
    first = false;
  };
  for (const run_input& input : inputs) {
    if (input.what != input_argument::kind::file) {
      // A listed "-" is a file of that name: standard input is the list itself or an input
      // of the command line, never a line of a list.
      for_each_listed_name(run, {input.what, input.name}, [&](std::string_view name) {
        process(name, input_kind::listed_file, input.name);
      });
      continue;
    }
    switch (input.origin) {
      case platform::name_origin::as_written:
        process(input.name,
                input.name == "-" ? input_kind::standard_input : input_kind::named_file);
        break;
      case platform::name_origin::matched:
        process(input.name, input_kind::matched_file);
        break;
      case platform::name_origin::unmatched_pattern:
        process(input.name, input_kind::unmatched_pattern);
        break;
    }
  }
}

// The file standard input stands for, or that `name` does.
std::optional<platform::file_identity> identity_of_input(const std::string& name) {
  return name == "-" ? platform::file::standard_input().identity() : platform::identity_of(name);
}

// Raises run_failure when one of the command line's inputs or lists is the output file, for
// an output that takes what is written at once: after that, the file would have lost what it
// held. Each input is also refused when it opens, which suffices where the output goes to a
// spool or to a file that this run made.
void refuse_inputs_that_are_output(const run_state& run, const std::vector<run_input>& inputs) {
  // An output whose file the system does not identify (wine's standard output onto a Linux
  // file) is no input that fails to open, which has no identity either.
  const auto output = run.output_stream.identity();
  if (!output) return;
  for (const run_input& input : inputs) {
    if (identity_of_input(input.name) == output) refuse_output_as_input(input.name);
  }
}

// Opens the source map that `line` asks for as `map_file`, written as `mode` says (never
// appended to), and starts its writer in `run`. Raises run_failure when it cannot be opened.
void open_source_map(run_state& run, output_file& map_file, const command_line& line,
                     writing_mode mode) {
  map_file.open(output_redirection{*line.source_map}, line_ends::as_is, mode);
  // An input that is the map would be overwritten by it at the end.
  run.current_input.refuse_also(run.map_stream);
  // Its readers find the sources from where it stands; a map on a descriptor stands nowhere,
  // and names them as the run does.
  std::optional<std::string> folder;
  if (!platform::descriptor_named(*line.source_map)) folder = platform::folder_of(*line.source_map);
  run.source_map.emplace(&run.map_stream,
                         line.output ? std::optional(line.output->name) : std::nullopt,
                         std::move(folder));
}

// Tells the map's stage of `run` what the file `name`, which the output is appended to,
// already holds, so that the map and the markers count its lines first. A descriptor's
// output is written where it stands, with nothing before it that the map could count.
// Raises run_failure when the file cannot be read.
void follow_appended_file(run_state& run, std::string_view name) {
  // Asked before it is opened: a pipe or a device holds nothing to count.
  if (platform::descriptor_named(name) || !platform::identity_of(std::string(name))) return;
  auto unreadable = [&](int error) {
    return run_failure("splyx: unable to read " + std::string(name) +
                       ", whose lines the source map counts first\n")
        .because(error);
  };
  std::optional<platform::file> held = platform::file::open_for_reading(std::string(name));
  if (!held) throw unreadable(errno);
  std::vector<char> block(run.settings.block_size);
  for (;;) {
    platform::read_result read = held->read(block.data(), block.size());
    if (read.error != 0) throw unreadable(read.error);
    if (read.count == 0) return;
    run.source_map->follow_existing(std::string_view(block.data(), read.count));
  }
}

// Carries out the run that `line` asks for, into `destination`, within `limits`.
void carry_out(run_state& run, output_file& destination, output_file& map_file,
               const command_line& line, const run_limits& limits) {
  // Before the output is opened, which would otherwise be among the matches.
  std::vector<run_input> inputs = expanded_inputs(line);
  // Standard output, when no output is named, is "-" to the dependency file's checks.
  const std::string_view output_name = line.output ? line.output->name : "-";
  // Without --depfile-target, --depfile needs an output named (see parse_command_line).
  const std::string_view target = line.depfile_target ? *line.depfile_target : output_name;
  if (line.depfile) {
    // Before anything is written: the output could otherwise be made and then refused. A
    // list of inputs is as much an input as the files it names.
    refuse_unwritable_target(target);
    std::vector<std::string_view> named;
    for (const run_input& input : inputs) {
      named.push_back(input.name);
    }
    refuse_used_file("dependency file", *line.depfile, output_name, named);
  }
  if (line.source_map) {
    std::vector<std::string_view> named;
    for (const run_input& input : inputs) {
      named.push_back(input.name);
    }
    refuse_used_file("source map", *line.source_map, output_name, named);
    // Each of the two would replace the other at the end.
    if (line.depfile && platform::one_file(*line.source_map, *line.depfile)) {
      throw run_failure("splyx: " + std::string(*line.source_map) +
                        ": source map is dependency file\n");
    }
  }
  if (line.depfile) run.opened_inputs.start();
  // The output is opened before any input, so that it exists even when an input fails. A
  // check opens nothing, and its run goes on as if it had.
  const writing_mode mode{.durable = line.durable, .only_if_changed = line.only_if_changed};
  writing_mode output_mode = mode;
  output_mode.check_only = line.check;
  destination.open(line.output.value_or(output_redirection{"-"}), text_mode_line_ends, output_mode);
  if (destination.writes_existing_file_at_once()) refuse_inputs_that_are_output(run, inputs);
  if (line.source_map) open_source_map(run, map_file, line, output_mode);
  if (line.line_markers) {
    if (!run.source_map) run.source_map.emplace(nullptr, std::nullopt);
    // The default marker is a C preprocessor's line: its name is read as a C string.
    marked_name names =
        *line.line_markers == default_line_marker ? marked_name::c_string : marked_name::as_is;
    run.source_map->mark_lines(std::string(*line.line_markers), names);
  }
  // A check writes neither the output nor the map.
  if (run.source_map && line.output && line.output->append && !line.check) {
    follow_appended_file(run, line.output->name);
  }
  if (run.source_map) run.output_stream.put_first(&*run.source_map);
  for (const macro_option& definition : line.definitions) {
    run.macro_list.define(definition.name, definition.text);
  }
  run_directives directives(
      search_directories(line.include_directories,
                         platform::environment_variable("SPLYX_PATH").value_or(""),
                         platform::path_list),
      line.include_directories.size(), limits.deepest_inclusion, limits.deepest_invocation);
  process_inputs(run, directives.table(), inputs);
  destination.finish();
  if (line.source_map) {
    run.source_map->finish();
    map_file.finish();
  }
  if (line.depfile) {
    std::vector<std::string_view> opened;
    for (const opened_file& input : run.opened_inputs.files()) {
      opened.push_back(input.name);
    }
    refuse_used_file("dependency file", *line.depfile, output_name, opened);
    write_dependency_file(*line.depfile, dependency_rules(target, run.opened_inputs.files()), mode);
  }
}

// Ends a failed run: what was written until then stays written, unless an input is the
// output file, which then stays as it was. The message goes to standard error last, so that
// a signal there leaves no temporary file behind. Returns the run's status.
int fail(run_state& run, output_file& destination, output_file& map_file, bool has_map,
         const run_failure& failure) {
  run.current_input.clear();
  std::string also =
      destination.finish_failed(failure.reason == run_failure::cause::input_is_output);
  // A map of part of the output maps nothing whole: an earlier one stays as it was.
  if (has_map) also += map_file.finish_failed(true);
  // The warnings and records before it first, in the order they were given.
  run.messages.flush();
  platform::write_standard_error(run.messages.failure_report(failure, also));
  return 1;
}

// The status of a run of `line` that wrote everything: 1 under --strict when a warning was
// given, which a last line then says.
int strict_status(const run_state& run, const command_line& line) {
  std::size_t given = run.messages.warnings_given();
  if (!line.strict || given == 0) return 0;
  platform::write_standard_error(run.messages.failure_report(
      run_failure("splyx: " + std::to_string(given) + (given == 1 ? " warning" : " warnings") +
                  " under --strict\n"),
      ""));
  return 1;
}

// Carries out `line`, a request that writes to the output, in a run of its own within
// `limits`.
int run_request(const command_line& line, const run_limits& limits) {
  run_state run({.strip_byte_order_marks = line.strip_byte_order_marks,
                 .block_size = limits.block_size,
                 .names_opened_files = line.trace || line.source_map || line.line_markers,
                 .warns_of_utf16 = platform::text_mode_ends_lines_with_crlf},
                {.warnings = line.warnings, .trace = line.trace, .format = line.diagnostics});
  run.output_stream.write_to(platform::file::standard_output(), text_mode_line_ends,
                             "standard output");
  output_file destination(run.output_stream);
  output_file map_file(run.map_stream);
  try {
    if (line.what == request::run) {
      carry_out(run, destination, map_file, line, limits);
    } else {
      run.output_stream.write(line.what == request::help
                                  ? usage_text() + std::string(options_help)
                                  : "splyx " SPLYX_VERSION "\n" + std::string(version_notice));
      destination.finish();
    }
    run.messages.flush();
    return strict_status(run, line);
  } catch (const run_failure& failure) {
    return fail(run, destination, map_file, run.source_map && line.source_map, failure);
  } catch (const std::bad_alloc&) {
    return fail(run, destination, map_file, run.source_map && line.source_map,
                run_failure("splyx: out of memory\n"));
  }
}

// Ends a run whose command line was refused; returns its status.
int refuse(const run_failure& failure, message_format format) {
  platform::write_standard_error(failure_report(failure, "", format));
  return 1;
}

}  // namespace

int run(std::span<const std::string_view> arguments) {
  return run(arguments, run_limits());
}

int run(std::span<const std::string_view> arguments, const run_limits& limits) {
  std::optional<command_line> line;
  try {
    line = parse_command_line(arguments);
  } catch (const run_failure& failure) {
    return refuse(failure, diagnostics_format_of(arguments));
  } catch (const std::bad_alloc&) {
    return refuse(run_failure("splyx: out of memory\n"), diagnostics_format_of(arguments));
  }
  if (line->what == request::usage) {
    platform::write_standard_error(usage_text());
    return 1;
  }
  if (line->what == request::remap) return run_remap(*line);
  return run_request(*line, limits);
}

}  // namespace splyx
