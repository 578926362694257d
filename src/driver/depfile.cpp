#include "driver/depfile.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/files.h"
#include "text/run_failure.h"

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
    rules += index == 0 ? " " : next_line;
    rules += quoted_or_fail(inputs[index].name, rule_part::prerequisite);
  }
  rules += line_end;
  for (const opened_file& input : inputs) {
    if (input.named_on_command_line) continue;
    rules += quoted_or_fail(input.name, rule_part::target);
    rules += ":";
    rules += line_end;
  }
  return rules;
}

void write_dependency_file(std::string_view path, std::string_view rules) {
  std::string target(path);
  std::string temporary = target + ".tmp";
  auto fail = [&](const std::string& reason) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw run_failure("splyx: unable to write dependency file " + target + ": " + reason + "\n");
  };
  auto file = platform::file::open_for_writing(temporary, platform::file::write_mode::truncate);
  if (!file) fail(temporary + ": " + platform::error_text(errno));
  if (int error = file->write_all(rules); error != 0) fail(platform::error_text(error));
  if (int error = file->close(); error != 0) fail(platform::error_text(error));
  std::error_code renamed;
  std::filesystem::rename(temporary, target, renamed);
  if (renamed) fail(renamed.message());
}

}  // namespace splyx
