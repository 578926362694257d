/*
 * Turns warnings, records of opened files and failures into text for standard error, in a plain, a
 * compiler-like or a JSON form. Warnings and trace records are formatted by message_stream and
 * collect in one buffer, which goes to the writer, or to standard error without one, when it is
 * large enough, on flush and on destruction. Failure reports take another path: they are built and
 * returned as strings and never enter that buffer. A caller that writes a report to the same place
 * must therefore flush first if earlier messages are to come before it.
 */
#include "messages/messages.h"

#include <charconv>

#include "base/json_text.h"
#include "base/run_failure.h"
#include "base/shown_text.h"
#include "platform/files.h"

namespace splyx {

namespace {

// The version of the JSON form, in every object: see doc/diagnostics.md.
constexpr std::int64_t json_version = 1;
// What is gathered is written once it reaches this size.
constexpr std::size_t gathered_size = 8 * 1024;

// Starts every kind of record, so that the version and type are added ahead of the fields that
// callers put in.
json_object json_record(std::string_view type) {
  json_object object;
  object.add("version", json_version).add("type", type);
  return object;
}

// Appends `number` in decimal.
template <typename number_type>
void append_number(std::string& text, number_type number) {
  // Room for any 64-bit value, which takes at most 20 characters with its sign. to_chars writes no
  // terminator, so the returned end marks where the digits stop.
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  text.append(digits, end);
}

// Appends `count` spaces.
void append_spaces(std::string& text, std::size_t count) {
  static constexpr std::string_view spaces = "                                ";
  for (; count > spaces.size(); count -= spaces.size())
    text.append(spaces);
  // At most one block is left here; a count of exactly one block skips the loop and is written
  // whole by this line.
  text.append(spaces.substr(0, count));
}

// "FILE:LINE:COL" or "FILE:LINE" (with `column`) as a message names a place, or FILE alone.
std::string place_words(const message_place& place, bool with_column) {
  std::string words = shown_text(place.path);
  if (place.counted) {
    words += ":" + std::to_string(place.counted->line);
    if (with_column) words += ":" + std::to_string(place.counted->column);
  }
  return words;
}

// The path goes in as it is, without the shown_text that place_words applies for the text forms. A
// place that was not counted gives the file alone, with no line or column fields.
void add_place(json_object& object, const message_place& place, bool with_column) {
  object.add("file", place.path);
  if (place.counted) {
    object.add("line", place.counted->line);
    if (with_column) object.add("column", place.counted->column);
  }
}

// An empty macro name is what marks a step as an includer, so each object holds either a macro or
// a file with its line. An empty chain gives "[]".
std::string json_chain(const std::vector<message_step>& chain) {
  std::string json = "[";
  for (const message_step& step : chain) {
    // The text is longer than the opening bracket only once an element has been added, so no comma
    // comes before the first.
    if (json.size() > 1) json += ',';
    json_object object;
    if (!step.macro.empty()) {
      object.add("macro", step.macro);
    } else {
      add_place(object, step.includer, false);
    }
    json += object.text();
  }
  return json + "]";
}

std::string json_list(const std::vector<std::string>& texts) {
  std::string json = "[";
  for (const std::string& text : texts) {
    if (json.size() > 1) json += ',';
    json += json_string(text);
  }
  return json + "]";
}

// These are values of the JSON form, kept apart from the wording of found_by_words. An enumerator
// added to found_by needs a case in both switches, or it falls through to the empty string.
std::string_view json_found_by(found_by how) {
  switch (how) {
    case found_by::command_line:
      return "command_line";
    case found_by::standard_input:
      return "standard_input";
    case found_by::list:
      return "list";
    case found_by::list_of_names:
      return "list_of_names";
    case found_by::as_written:
      return "as_written";
    case found_by::beside_includer:
      return "beside_includer";
    case found_by::include_directory:
      return "include_directory";
    case found_by::path_variable:
      return "path_variable";
  }
  return "";
}

// The lines of `text` without their line feeds.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    // A final line feed ends its line and starts no new one: "a\nb\n" gives "a" and "b", while
    // "a\n\nb" keeps the empty line between them. Without a line feed, the rest of the text is the
    // last line.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

// Splits the message so that its first line is the "message" field and later lines become "notes",
// followed by those of `also`: the message "a\nb" with "c" in `also` gives "a" and the notes "b"
// and "c". The result ends its own line, since it does not pass through message_stream.
std::string json_failure(const run_failure& failure, std::string_view also) {
  json_object object = json_record("error");
  std::vector<std::string> lines = lines_of(failure.message);
  object.add("message", lines.empty() ? std::string() : lines.front());
  if (lines.size() > 1 || !also.empty()) {
    lines.erase(lines.begin());
    for (std::string& line : lines_of(also))
      lines.push_back(std::move(line));
    object.add_json("notes", json_list(lines));
  }
  const failure_trace& trace = failure.trace;
  place_counter counter;
  // The first place is the failure's own and the rest are the includers around it. This one
  // iterator serves both uses, so the steps below depend on their order.
  auto place = trace.places.begin();
  if (place != trace.places.end() && place->at_directive)
    add_place(object, {place->path, counter.count(*place)}, true);
  if (!trace.reason.empty()) object.add("reason", trace.reason);
  if (!trace.also_tried.empty()) object.add_json("also_tried", json_list(trace.also_tried));
  if (!trace.hint.empty()) object.add("hint", trace.hint);
  std::vector<message_step> chain;
  // Macros go in ahead of the includers, which keeps the chain innermost first.
  for (const std::string& macro : trace.macros)
    chain.push_back({macro, {}});
  // The first place is passed over even when it was not at a directive and so was not named above.
  // The check is needed because an iterator at the end must not be advanced.
  if (place != trace.places.end()) ++place;
  for (; place != trace.places.end(); ++place)
    chain.push_back({"", {place->path, counter.count(*place)}});
  object.add_json("chain", json_chain(chain));
  return object.text() + "\n";
}

// The first line of a message as the text after "error: " in the form of compilers: without the
// program's name, which the form puts first where no place is.
std::string_view without_program_name(std::string_view line) {
  // "splyx: cannot open x" becomes "cannot open x"; a line without the prefix is returned whole.
  // The result is a view into `line`, so the caller must keep that text alive.
  constexpr std::string_view program = "splyx: ";
  return line.starts_with(program) ? line.substr(program.size()) : line;
}

// The report of `failure` as compilers write an error: "PLACE: error: TEXT", PLACE being where
// the directive that failed stands (the program's name where none did), then "PLACE: note: "
// lines of the same place for each detail line, the includers on the way as "FILE:LINE:COL:
// note: included from here", and what finishing the output told as errors of their own.
std::string gnu_failure(const run_failure& failure, std::string_view also) {
  std::vector<std::string> lines = lines_of(failure.message);
  const failure_trace& trace = failure.trace;
  place_counter counter;
  auto place = trace.places.begin();
  // Stays the program's name unless the first place is at a directive. It must be settled before
  // `note` is used, since every note repeats it.
  std::string where = "splyx";
  if (place != trace.places.end() && place->at_directive)
    where = place_words({place->path, counter.count(*place)}, true);
  std::string report = where + ": error: ";
  if (!lines.empty()) report += without_program_name(lines.front());
  report += "\n";
  auto note = [&](std::string_view text) {
    report += where + ": note: " + std::string(text) + "\n";
  };
  for (std::size_t index = 1; index < lines.size(); ++index)
    note(lines[index]);
  if (!trace.reason.empty()) note("reason: " + shown_text(trace.reason));
  for (const std::string& name : trace.also_tried)
    note("also tried: " + shown_text(name));
  if (!trace.hint.empty()) note("hint: " + trace.hint);
  for (const std::string& macro : trace.macros)
    note("in macro " + shown_text(macro));
  if (place != trace.places.end()) ++place;
  for (; place != trace.places.end(); ++place) {
    report +=
        place_words({place->path, counter.count(*place)}, true) + ": note: included from here\n";
  }
  // These lines name the program rather than `where`, because they tell of finishing the output
  // and not of the directive that failed.
  for (const std::string& line : lines_of(also))
    report += "splyx: error: " + std::string(without_program_name(line)) + "\n";
  return report;
}

}  // namespace

std::string_view found_by_words(found_by how) {
  switch (how) {
    case found_by::command_line:
      return "command line";
    case found_by::standard_input:
      return "standard input";
    case found_by::list:
      return "listed in";
    case found_by::list_of_names:
      return "list of names";
    case found_by::as_written:
      return "as written";
    case found_by::beside_includer:
      return "beside the including file";
    case found_by::include_directory:
      return "--include-dir";
    case found_by::path_variable:
      return "SPLYX_PATH entry";
  }
  return "";
}

void message_stream::add(std::string line) {
  gathered_ += line;
  flush_when_full();
}

void message_stream::flush_when_full() {
  if (gathered_.size() >= gathered_size) flush();
}

void message_stream::flush() {
  // The writer is never called with empty text, so repeated flushes, including the one in the
  // destructor, do nothing more.
  if (gathered_.empty()) return;
  if (write_) {
    write_(gathered_);
  } else {
    platform::write_standard_error(gathered_);
  }
  gathered_.clear();
}

// Does not consult settings.warnings: each call counts and writes a warning, so whether to warn is
// for the caller to ask through warns(). The count goes up before the format is chosen and is the
// same for all of them.
void message_stream::warn(const warning_record& warning) {
  ++warnings_given_;
  if (settings.format == message_format::json) {
    json_object object = json_record("warning");
    add_place(object, warning.at, true);
    object.add("message", warning.text).add_json("chain", json_chain(warning.chain));
    add(object.text() + "\n");
    return;
  }
  std::string lines =
      place_words(warning.at, true) + ": warning: " + shown_text(warning.text) + "\n";
  for (const message_step& step : warning.chain) {
    // An includer is named by file and line only, while the warning's own place has its column
    // too.
    lines += step.macro.empty() ? "  included from " + place_words(step.includer, false) + "\n"
                                : "  in macro " + shown_text(step.macro) + "\n";
  }
  add(std::move(lines));
}

// Like warn, writes without consulting its setting, settings.trace. In the text form, depth 1 with
// plain names gives "splyx: trace: 1   a.h -> inc/a.h (--include-dir 2, main.c:3)".
void message_stream::trace(const opened_record& opened) {
  if (settings.format == message_format::json) {
    json_object object = json_record("include");
    object.add("depth", static_cast<std::int64_t>(opened.depth))
        .add("name", opened.name)
        .add("path", opened.path)
        .add("found", json_found_by(opened.how));
    // Entries are numbered from 1, so 0 means that there is none and the field is left out.
    if (opened.entry != 0) object.add("entry", static_cast<std::int64_t>(opened.entry));
    if (opened.how == found_by::list) object.add("list", opened.list);
    if (opened.directive) add_place(object, *opened.directive, true);
    add(object.text() + "\n");
    return;
  }
  // Written straight into what is gathered: a run may give a record for each of many
  // thousand files.
  std::string& line = gathered_;
  line += "splyx: trace: ";
  append_number(line, opened.depth);
  // One space separates the number from the name, and two more for each level indent it: depth 0
  // gives 1 space, depth 2 gives 5.
  append_spaces(line, 1 + 2 * opened.depth);
  append_shown_text(line, opened.name);
  line += " -> ";
  append_shown_text(line, opened.path);
  line += " (";
  line += found_by_words(opened.how);
  if (opened.entry != 0) {
    line += ' ';
    append_number(line, opened.entry);
  }
  if (opened.how == found_by::list) {
    line += ' ';
    append_shown_text(line, opened.list);
  }
  if (opened.directive) {
    line += ", ";
    append_shown_text(line, opened.directive->path);
    if (opened.directive->counted) {
      line += ':';
      append_number(line, opened.directive->counted->line);
    }
  }
  line += ")\n";
  // Checked only after the record is complete, so a piece handed to the writer never ends in the
  // middle of a line.
  flush_when_full();
}

std::string message_stream::failure_report(const run_failure& failure,
                                           std::string_view also) const {
  // The qualification is needed: inside the class, the member of the same name hides the free
  // function.
  return splyx::failure_report(failure, also, settings.format);
}

std::string failure_report(const run_failure& failure, std::string_view also,
                           message_format format) {
  // When finishing the output told just what the failure already says, it is dropped here, before
  // the format is chosen, so that no form reports it twice.
  if (also == failure.message) also = {};
  if (format == message_format::json) return json_failure(failure, also);
  if (format == message_format::gnu) return gnu_failure(failure, also);
  // The text form appends `also` as it stands, adding neither a prefix nor a line feed.
  return report_of(failure) + std::string(also);
}

}  // namespace splyx
