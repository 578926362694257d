// The command line, read once into what the run is to do.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "messages/messages.h"
#include "remap/columns.h"

namespace splyx {

/// Where the output goes instead of standard output.
struct output_redirection {
  std::string_view name;
  /// Appended to (">>") rather than written afresh (">").
  bool append = false;
  friend bool operator==(const output_redirection&, const output_redirection&) = default;
};

/// A macro that the command line defines before the first input is read.
struct macro_option {
  std::string_view name;
  std::string_view text;
  friend bool operator==(const macro_option&, const macro_option&) = default;
};

/// One input of the command line: a file, or a file that lists the names of files, one a
/// line (--files-from) or separated by NUL bytes (--files0-from).
struct input_argument {
  enum class kind { file, list, nul_separated_list };
  kind what = kind::file;
  /// The file's name; "-" stands for standard input.
  std::string_view name;
  friend bool operator==(const input_argument&, const input_argument&) = default;
};

/// What the command line asks for: a run, or one of the texts that stand in for one.
enum class request { run, usage, help, version, remap };

/// A command line taken apart. Every view points into the arguments it was read from.
struct command_line {
  request what = request::run;
  /// The inputs and the --files-from and --files0-from lists, in the order given. When options but
  /// no input are given, standard input alone.
  std::vector<input_argument> inputs;
  /// The first redirection or --output; none sends the output to standard output.
  std::optional<output_redirection> output;
  /// The definitions of --define, in the order given.
  std::vector<macro_option> definitions;
  /// The file that --depfile names.
  std::optional<std::string_view> depfile;
  /// The directories of --include-dir, in the order given.
  std::vector<std::string_view> include_directories;
  /// --strip-bom: a byte order mark at the start of any file but the first input is dropped.
  bool strip_byte_order_marks = false;
  /// --durable: the output and the dependency file are on storage when the run ends.
  bool durable = false;
  /// --if-changed: an output or dependency file that would get the bytes it holds is left
  /// as it is.
  bool only_if_changed = false;
  /// --warnings: a warning for each directive written back as text and each near miss.
  bool warnings = false;
  /// --strict: --warnings, and status 1 when any was given.
  bool strict = false;
  /// --check: the whole run with no output written (a dependency file still is).
  bool check = false;
  /// --trace: a line on standard error for each file opened.
  bool trace = false;
  /// The target that --depfile-target names for the dependency file's rule.
  std::optional<std::string_view> depfile_target;
  /// The file that --source-map names, for the source map of the output.
  std::optional<std::string_view> source_map;
  /// The format of --line-markers, the line written before each output line that does not go
  /// on from the source line after the one before it; none without the option.
  std::optional<std::string_view> line_markers;
  /// --diagnostics: how the messages on standard error are written.
  message_format diagnostics = message_format::text;
  /// --remap: the source map by which the inputs, a tool's messages, are rewritten (the
  /// request is then remap).
  std::optional<std::string_view> remap_map;
  /// --remap-chain: each place rewritten is followed by where its text came from.
  bool remap_chain = false;
  /// --remap-columns: how the tool whose messages --remap reads counts columns; none without
  /// the option (bytes).
  std::optional<remap::column_unit> remap_columns;
  friend bool operator==(const command_line&, const command_line&) = default;
};

/// Tells whether an argument names a file that exists.
using file_check = std::function<bool(std::string_view argument)>;

/// Whether `argument` names an existing file, or on Windows is a pattern that matches one.
bool names_existing_file(std::string_view argument);

/// Reads the arguments (the program's own name left out) from the first to the last.
/// "--help" or "--version" ends the reading with that request; no arguments at all ask for
/// the usage text. Standard input is the input when options but no inputs are given. An
/// input written as a short option ("-h"; see platform::looks_like_short_option) before "--"
/// is an unknown option unless `names_file` says that it names a file; no other argument is
/// checked. Raises run_failure with the message for a malformed command line.
command_line parse_command_line(std::span<const std::string_view> arguments,
                                const file_check& names_file = names_existing_file);

/// The option that gives a list of the kind `what`: "--files-from" or "--files0-from".
std::string_view list_option(input_argument::kind what);

/// The line that --line-markers writes unless it is given a format: "%L" stands for the
/// source's line, "%F" for its path.
inline constexpr std::string_view default_line_marker = "#line %L \"%F\"";

/// The format that --diagnostics asks for among `arguments`, as far as they can be read:
/// for the report of a command line that parse_command_line refused.
message_format diagnostics_format_of(std::span<const std::string_view> arguments);

/// Whether `name` is one that an invocation can name, so that --define may define it.
bool is_invocable_name(std::string_view name);

}  // namespace splyx
