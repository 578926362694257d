// What a run tells on standard error besides its failure: warnings and the record of the
// files it opens, as text or as JSON.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/failure_trace.h"

namespace splyx {

struct run_failure;

/// How the messages on standard error are written.
enum class message_format {
  /// Lines for a person to read.
  text,
  /// The text form, but a failure is written as compilers write an error, "FILE:LINE:COL:
  /// error: TEXT" with notes after it (--diagnostics=gnu), where editors look for it.
  gnu,
  /// One JSON object a line (--diagnostics=json), described in doc/diagnostics.md.
  json,
};

/// What a run tells besides its failure, fixed for the whole run.
struct message_settings {
  /// --warnings: each directive written back as text, and each near miss of a keyword.
  bool warnings = false;
  /// --trace: each file the run opens.
  bool trace = false;
  message_format format = message_format::text;
};

/// A place that a message names: the file, and its line and column when they are known.
struct message_place {
  std::string path;
  std::optional<line_and_column> counted;
};

/// One step on the way to the place of a message, innermost first: the text of a macro being
/// scanned, or the directive of an including file.
struct message_step {
  /// The macro's name; empty for an includer.
  std::string macro;
  /// The includer's directive.
  message_place includer;
};

/// A directive that the run wrote back as text, or a near miss of a keyword.
struct warning_record {
  message_place at;
  /// What is wrong, in the program's own words with names in it as they stand.
  std::string text;
  std::vector<message_step> chain;
};

/// How a file that the run opened for input was found.
enum class found_by {
  /// Named on the command line, or matched by a wildcard there.
  command_line,
  /// Standard input, as "-" on the command line.
  standard_input,
  /// A line of a list of names (--files-from, --files0-from).
  list,
  /// A list of names itself.
  list_of_names,
  /// An include name taken as written: absolute, or from the home or a variable.
  as_written,
  /// An include name beside the including file.
  beside_includer,
  /// An include name in a directory of --include-dir, `entry` from 1.
  include_directory,
  /// An include name in a directory of SPLYX_PATH, `entry` from 1.
  path_variable,
};

/// One file that the run opened for input, for --trace. Its texts are views, of what the
/// caller holds while message_stream::trace runs.
struct opened_record {
  /// 0 for an input of the command line or a list, one more for each inclusion.
  std::size_t depth = 0;
  /// The name as it was written: on the command line, in the list, in the directive.
  std::string_view name;
  /// The path that opened.
  std::string_view path;
  found_by how = found_by::command_line;
  /// The directory's number for include_directory and path_variable, from 1.
  std::size_t entry = 0;
  /// The list's name, for a name that a list gave.
  std::string_view list;
  /// The directive that named it, for an included file.
  std::optional<message_place> directive;
};

/// The run's messages on standard error other than the report of its failure, written as the
/// run's settings ask. Lines are gathered and written in pieces of a few KiB, at the latest
/// when the run ends (flush), so that a record for each of many thousand files costs no call
/// to the system each.
class message_stream {
 public:
  /// Where the gathered text goes: standard error, unless a test takes it.
  using writer = std::function<void(std::string_view)>;

  explicit message_stream(message_settings with_settings = {}, writer write = {})
      : settings(with_settings), write_(std::move(write)) {}
  message_stream(const message_stream&) = delete;
  message_stream& operator=(const message_stream&) = delete;
  ~message_stream() { flush(); }

  const message_settings settings;

  bool warns() const { return settings.warnings; }
  bool traces() const { return settings.trace; }
  /// How many warnings the run gave.
  std::size_t warnings_given() const { return warnings_given_; }

  /// Gives a warning.
  void warn(const warning_record& warning);
  /// Notes a file opened.
  void trace(const opened_record& opened);
  /// Writes what is gathered.
  void flush();

  /// The whole report of `failure` for standard error in the run's format, with `also`, the
  /// lines of what finishing the output after it told (empty when nothing).
  std::string failure_report(const run_failure& failure, std::string_view also) const;

 private:
  void add(std::string line);
  // Writes what is gathered once it is a piece's worth.
  void flush_when_full();

  writer write_;
  std::string gathered_;
  std::size_t warnings_given_ = 0;
};

/// The report of `failure` for standard error in `format`, with `also` (see
/// message_stream::failure_report); the form for a failure before a run has begun.
std::string failure_report(const run_failure& failure, std::string_view also,
                           message_format format);

/// The words that a trace record's text form uses for how a file was found, without the
/// entry's number.
std::string_view found_by_words(found_by how);

}  // namespace splyx
