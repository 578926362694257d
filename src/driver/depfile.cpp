/*
 * Turns a run's opened files into make rules and writes them out. make_quoted decides how a name
 * is spelled, and quoted_or_fail turns its empty result into a run_failure, so a rule text comes
 * back complete or not at all. The text is built in memory before write_dependency_file opens a
 * destination, writes to it and ends it, in that order.
 */
#include "driver/depfile.h"

#include <cerrno>

#include "base/run_failure.h"
#include "driver/destination.h"
#include "platform/file_names.h"
#include "platform/files.h"

namespace splyx {

namespace {

constexpr std::string_view line_end = platform::text_mode_ends_lines_with_crlf ? "\r\n" : "\n";

// The characters make reads as syntax unless a backslash stands before them.
bool needs_backslash(char c, rule_part part) {
  switch (c) {
    case ' ':
    case '#':
    case ':':
    case '*':
    case '?':
    case '[':
      return true;
    case '%':
      return part == rule_part::target;
    case '|':
      return part == rule_part::prerequisite;
    default:
      return false;
  }
}

std::string quoted_or_fail(std::string_view name, rule_part part) {
  auto quoted = make_quoted(name, part);
  if (!quoted) {
    throw run_failure("splyx: " + std::string(name) +
                      ": make has no way to write this name in a dependency file\n");
  }
  return std::move(*quoted);
}

}  // namespace

std::optional<std::string> make_quoted(std::string_view name, rule_part part) {
  // A name that passes does not end in a backslash, so the loop below never finishes with a run of
  // them still waiting for the character that decides whether they double.
  if (name.empty() || name.back() == '\\' ||
      name.find_first_of("\n\r\t;=") != std::string_view::npos) {
    return std::nullopt;
  }
  std::string quoted;
  quoted.reserve(name.size() + 8);
  // Backslashes are ordinary unless they stand before an escaped character: then each one
  // is doubled, so that the last stays the escape.
  std::size_t backslashes = 0;
  for (char c : name) {
    if (c == '\\') {
      ++backslashes;
      quoted += c;
      continue;
    }
    if (needs_backslash(c, part)) {
      // The run is already copied once, so appending its length plus one doubles it and adds the
      // escape: one backslash before a space becomes three, and none becomes one.
      quoted.append(backslashes + 1, '\\');
    } else if (c == '$') {
      quoted += '$';
    }
    backslashes = 0;
    quoted += c;
  }
  return quoted;
}

std::string dependency_rules(std::string_view output, const std::vector<opened_file>& inputs) {
  std::string rules = quoted_or_fail(output, rule_part::target) + ":";
  // One prerequisite a line, so that the file reads (and compares) easily.
  const std::string next_line = " \\" + std::string(line_end) + "  ";
  for (std::size_t index = 0; index < inputs.size(); ++index) {
    // With no inputs the loop adds nothing and the rule stays a bare target and colon.
    rules += index == 0 ? " " : next_line;
    rules += quoted_or_fail(inputs[index].name, rule_part::prerequisite);
  }
  rules += line_end;
  for (const opened_file& input : inputs) {
    if (input.named_on_command_line) continue;
    // Quoted afresh, not reused from the loop above, because a name such as p%.txt is spelled
    // differently as a target.
    rules += quoted_or_fail(input.name, rule_part::target);
    rules += ":";
    rules += line_end;
  }
  return rules;
}

void refuse_unwritable_target(std::string_view target) {
  quoted_or_fail(target, rule_part::target);
}

void refuse_used_file(std::string_view what, std::string_view path, std::string_view output,
                      const std::vector<std::string_view>& inputs) {
  std::string name(path);
  if (platform::one_file(path, output))
    throw run_failure("splyx: " + name + ": " + std::string(what) + " is output file\n");
  for (std::string_view input : inputs) {
    if (input != "-" && platform::one_file(path, input)) {
      throw run_failure("splyx: " + name + ": " + std::string(what) + " is input file " +
                        std::string(input) + "\n");
    }
  }
}

void write_dependency_file(std::string_view path, std::string_view rules, writing_mode mode) {
  destination file;
  // Old rules must not stay in front of the new ones, and under check_only the destination would
  // open nothing, leaving writer() without a file.
  mode.append = false;
  mode.check_only = false;
  if (int error = file.open(path, mode); error != 0) {
    throw run_failure("splyx: unable to write dependency file " + std::string(path) + ": " +
                      platform::error_text(error) + "\n");
  }
  if (int error = file.writer().write_all(rules); error != 0) {
    // What was there stays as it was: nothing reaches it from a spool that is not whole.
    std::string kept = file.finish_failed(failed_run_leaves::file_as_it_was);
    run_failure failure("splyx: error writing " + file.shown_name() + ": " +
                        platform::error_text(error) + "\n");
    failure.message += kept;
    throw failure;
  }
  // An existing file gets its new text only here, from the spool; this can raise run_failure too.
  file.finish();
}

}  // namespace splyx
