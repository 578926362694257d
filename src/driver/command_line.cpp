#include "driver/command_line.h"

#include <algorithm>
#include <string>

#include "base/run_failure.h"
#include "platform/arguments.h"
#include "platform/files.h"
#include "substitution/macros.h"

namespace splyx {

namespace {

// An option's value: written after "=" in the same argument, or the whole next argument.
class option_reader {
 public:
  explicit option_reader(std::span<const std::string_view> arguments) : arguments_(arguments) {}

  bool done() const { return index_ == arguments_.size(); }
  std::string_view next() { return arguments_[index_++]; }

  // The value of the option `name`, whose argument had `attached` after an "=", if anything.
  std::string_view value_of(std::string_view name, std::optional<std::string_view> attached,
                            std::string_view what) {
    if (attached) return *attached;
    if (done())
      throw run_failure("splyx: option " + std::string(name) + " needs " + std::string(what) +
                        "\n");
    return next();
  }

 private:
  std::span<const std::string_view> arguments_;
  std::size_t index_ = 0;
};

// The format that --diagnostics names `name`, or nothing for a name it does not know.
std::optional<message_format> message_format_named(std::string_view name) {
  if (name == "text") return message_format::text;
  if (name == "gnu") return message_format::gnu;
  if (name == "json") return message_format::json;
  return std::nullopt;
}

// The unit that --remap-columns names `name`; raises run_failure for a name it does not know.
remap::column_unit column_unit_named(std::string_view name) {
  if (name == "bytes") return remap::column_unit::bytes;
  if (name == "characters") return remap::column_unit::characters;
  if (name == "display") return remap::column_unit::display;
  throw run_failure("splyx: option --remap-columns takes bytes, characters or display, not " +
                    std::string(name) + "\n");
}

[[noreturn]] void unknown_option(std::string_view argument) {
  throw run_failure("splyx: unknown option " + std::string(argument) + "\n")
      .followed_by("Try splyx --help, or put -- before an input whose name begins with --.\n");
}

macro_option definition_from(std::string_view value) {
  std::size_t equals = value.find('=');
  if (equals == std::string_view::npos) {
    throw run_failure("splyx: --define " + std::string(value) + ": expected NAME=TEXT\n");
  }
  std::string_view name = value.substr(0, equals);
  if (!is_invocable_name(name)) {
    throw run_failure("splyx: --define: \"" + std::string(name) + "\" is not a macro name (1 to " +
                      std::to_string(invocation_name_limit - 1) +
                      " characters, none of them %, : or a line feed)\n");
  }
  return {name, value.substr(equals + 1)};
}

// The setting that an option without a value turns on, or null for any other name.
bool* flag_of(std::string_view name, command_line& line) {
  if (name == "--strip-bom") return &line.strip_byte_order_marks;
  if (name == "--durable") return &line.durable;
  if (name == "--if-changed") return &line.only_if_changed;
  if (name == "--warnings") return &line.warnings;
  if (name == "--strict") return &line.strict;
  if (name == "--check") return &line.check;
  if (name == "--trace") return &line.trace;
  if (name == "--remap-chain") return &line.remap_chain;
  return nullptr;
}

// Takes in the argument that begins with "--" (not "--" alone); returns false when it ends
// the reading.
bool take_option(std::string_view argument, option_reader& reader, command_line& line) {
  std::string_view name = argument;
  std::optional<std::string_view> attached;
  if (std::size_t equals = argument.find('='); equals != std::string_view::npos) {
    name = argument.substr(0, equals);
    attached = argument.substr(equals + 1);
  }
  if (name == "--help" || name == "--version") {
    if (attached) throw run_failure("splyx: option " + std::string(name) + " takes no value\n");
    line = command_line{};
    line.what = name == "--help" ? request::help : request::version;
    return false;
  }
  if (bool* flag = flag_of(name, line)) {
    if (attached) throw run_failure("splyx: option " + std::string(name) + " takes no value\n");
    *flag = true;
    return true;
  }
  if (name == "--define") {
    line.definitions.push_back(definition_from(reader.value_of(name, attached, "NAME=TEXT")));
    return true;
  }
  if (name == "--output") {
    std::string_view file = reader.value_of(name, attached, "a file name");
    if (file.empty()) throw run_failure("splyx: option --output needs a file name\n");
    if (!line.output) line.output = output_redirection{file};
    return true;
  }
  if (name == "--include-dir") {
    std::string_view directory = reader.value_of(name, attached, "a directory");
    if (directory.empty()) throw run_failure("splyx: option --include-dir needs a directory\n");
    line.include_directories.push_back(directory);
    return true;
  }
  if (name == "--files-from" || name == "--files0-from") {
    std::string_view file = reader.value_of(name, attached, "a file name");
    if (file.empty())
      throw run_failure("splyx: option " + std::string(name) + " needs a file name\n");
    line.inputs.push_back({name == "--files-from" ? input_argument::kind::list
                                                  : input_argument::kind::nul_separated_list,
                           file});
    return true;
  }
  if (name == "--line-markers") {
    // The format is only ever given after "=": the next argument is an input.
    line.line_markers = attached.value_or(default_line_marker);
    return true;
  }
  if (name == "--source-map") {
    std::string_view file = reader.value_of(name, attached, "a file name");
    if (line.source_map) throw run_failure("splyx: option --source-map given twice\n");
    if (file.empty()) throw run_failure("splyx: option --source-map needs a file name\n");
    line.source_map = file;
    return true;
  }
  if (name == "--depfile-target") {
    std::string_view target = reader.value_of(name, attached, "a target name");
    if (line.depfile_target) throw run_failure("splyx: option --depfile-target given twice\n");
    if (target.empty()) throw run_failure("splyx: option --depfile-target needs a target name\n");
    line.depfile_target = target;
    return true;
  }
  if (name == "--diagnostics") {
    std::string_view format = reader.value_of(name, attached, "text, gnu or json");
    std::optional<message_format> known = message_format_named(format);
    if (!known) {
      throw run_failure("splyx: option --diagnostics takes text, gnu or json, not " +
                        std::string(format) + "\n");
    }
    line.diagnostics = *known;
    return true;
  }
  if (name == "--remap-columns") {
    std::string_view unit = reader.value_of(name, attached, "bytes, characters or display");
    if (line.remap_columns) throw run_failure("splyx: option --remap-columns given twice\n");
    line.remap_columns = column_unit_named(unit);
    return true;
  }
  if (name == "--remap") {
    std::string_view file = reader.value_of(name, attached, "a source map");
    if (line.remap_map) throw run_failure("splyx: option --remap given twice\n");
    if (file.empty()) throw run_failure("splyx: option --remap needs a source map\n");
    line.remap_map = file;
    return true;
  }
  if (name == "--depfile") {
    std::string_view file = reader.value_of(name, attached, "a file name");
    if (line.depfile) throw run_failure("splyx: option --depfile given twice\n");
    if (file.empty()) throw run_failure("splyx: option --depfile needs a file name\n");
    line.depfile = file;
    return true;
  }
  unknown_option(argument);
}

// Takes in a redirection: the first names the output, every later one is passed over. A bare
// ">" or ">>" takes the whole next argument as its name, whatever it begins with.
void take_redirection(std::string_view argument, option_reader& reader, command_line& line) {
  std::size_t marks = argument.starts_with(">>") ? 2 : 1;
  std::string_view name = argument.substr(marks);
  if (name.empty()) {
    if (reader.done()) {
      if (line.output) return;
      throw run_failure("splyx: missing output file name after " +
                        std::string(argument.substr(0, marks)) + "\n");
    }
    name = reader.next();
  }
  if (!line.output) line.output = output_redirection{name, marks == 2};
}

// A list read from standard input takes all of it: nothing is left for another use. Raises
// run_failure, naming the first such list, when standard input has another.
void refuse_standard_input_twice(const std::vector<input_argument>& inputs) {
  const input_argument* list = nullptr;
  std::size_t uses = 0;
  for (const input_argument& input : inputs) {
    if (input.name != "-") continue;
    ++uses;
    if (input.what != input_argument::kind::file && list == nullptr) list = &input;
  }
  if (list != nullptr && uses > 1) {
    throw run_failure("splyx: " + std::string(list_option(list->what)) +
                      " - reads standard input, which cannot also be an input or another "
                      "list\n");
  }
}

// A remap reads messages and writes them rewritten: nothing of a run applies to it but
// --diagnostics. Makes `line` the remap request, or raises run_failure.
void refuse_run_options_with_remap(command_line& line) {
  command_line remap;
  remap.inputs = line.inputs;
  remap.diagnostics = line.diagnostics;
  remap.remap_map = line.remap_map;
  remap.remap_chain = line.remap_chain;
  remap.remap_columns = line.remap_columns;
  bool files_only = std::all_of(line.inputs.begin(), line.inputs.end(), [](const auto& input) {
    return input.what == input_argument::kind::file;
  });
  if (!files_only || line != remap) {
    throw run_failure(
        "splyx: option --remap reads messages and takes no other option but --remap-chain, "
        "--remap-columns and --diagnostics\n");
  }
  line.what = request::remap;
}

}  // namespace

std::string_view list_option(input_argument::kind what) {
  return what == input_argument::kind::nul_separated_list ? "--files0-from" : "--files-from";
}

message_format diagnostics_format_of(std::span<const std::string_view> arguments) {
  message_format format = message_format::text;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    std::string_view argument = arguments[index];
    if (argument == "--") break;
    std::optional<std::string_view> name;
    if (argument.starts_with("--diagnostics=")) {
      name = argument.substr(argument.find('=') + 1);
    } else if (argument == "--diagnostics" && index + 1 < arguments.size()) {
      name = arguments[index + 1];
    }
    if (name) format = message_format_named(*name).value_or(format);
  }
  return format;
}

bool is_invocable_name(std::string_view name) {
  return !name.empty() && name.size() < invocation_name_limit &&
         name.find_first_of("%:\n") == std::string_view::npos;
}

bool names_existing_file(std::string_view argument) {
  std::string name(argument);
  if (platform::file_exists(name)) return true;
  // "/?" is no pattern here: it would match the one-letter names at the top of the drive.
  if (!argument.starts_with('-')) return false;
  std::vector<platform::expanded_name> names = platform::expand_wildcards(argument);
  return names.size() != 1 || names.front().origin == platform::name_origin::matched;
}

command_line parse_command_line(std::span<const std::string_view> arguments,
                                const file_check& names_file) {
  command_line line;
  if (arguments.empty()) {
    line.what = request::usage;
    return line;
  }
  option_reader reader(arguments);
  bool options_end = false;
  bool options_given = false;
  while (!reader.done()) {
    std::string_view argument = reader.next();
    if (!options_end && argument.starts_with("--")) {
      options_given = true;
      if (argument == "--") {
        options_end = true;
      } else if (!take_option(argument, reader, line)) {
        return line;
      }
    } else if (argument.starts_with('>')) {
      take_redirection(argument, reader, line);
    } else if (!options_end && platform::looks_like_short_option(argument) &&
               !names_file(argument)) {
      // "splyx -h" asks for help rather than for a file; a file of that name is still read.
      // Decided here, before the output is opened, and only for these arguments, since it
      // costs a call to the system.
      unknown_option(argument);
    } else {
      line.inputs.push_back({input_argument::kind::file, argument});
    }
  }
  // As cat does; a lone redirection still only creates its file, as it always has.
  if (options_given && line.inputs.empty())
    line.inputs.push_back({input_argument::kind::file, "-"});
  refuse_standard_input_twice(line.inputs);
  if (line.depfile && !line.output && !line.depfile_target) {
    throw run_failure(
        "splyx: option --depfile needs --output, > or >> to name the output, or "
        "--depfile-target\n");
  }
  if (line.depfile_target && !line.depfile)
    throw run_failure("splyx: option --depfile-target needs --depfile\n");
  if (line.strict) line.warnings = true;
  if (line.remap_chain && !line.remap_map)
    throw run_failure("splyx: option --remap-chain needs --remap\n");
  if (line.remap_columns && !line.remap_map)
    throw run_failure("splyx: option --remap-columns needs --remap\n");
  if (line.remap_map) refuse_run_options_with_remap(line);
  return line;
}

}  // namespace splyx
