#include "remap/message_rewriter.h"

#include <cstdint>
#include <optional>

#include "platform/path_syntax.h"

namespace splyx::remap {

namespace {

// The bytes after which a name can begin.
constexpr std::string_view name_delimiters = " \t\r\n\v\f\"'`([{<=,;:|";

bool begins_name(std::string_view line, std::size_t at) {
  return at == 0 || name_delimiters.find(line[at - 1]) != std::string_view::npos;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_word_byte(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// A number no longer than this many digits is taken for a line or a column.
constexpr std::size_t longest_number = 15;

// ":" and a number at `at`: the number, its end moved past it.
std::optional<std::int64_t> number_after_colon(std::string_view line, std::size_t& at) {
  if (at >= line.size() || line[at] != ':') return std::nullopt;
  std::size_t end = at + 1;
  std::int64_t value = 0;
  while (end < line.size() && is_digit(line[end])) {
    if (end - at > longest_number) return std::nullopt;
    value = value * 10 + (line[end] - '0');
    ++end;
  }
  if (end == at + 1) return std::nullopt;
  at = end;
  return value;
}

// The line and the column, if any, at `at` (just after the name); `at` moves to their end.
struct place_in_output {
  std::int64_t line = 0;
  std::optional<std::int64_t> column;
};

std::optional<place_in_output> place_after_name(std::string_view line, std::size_t& at) {
  std::size_t end = at;
  place_in_output place;
  std::optional<std::int64_t> number = number_after_colon(line, end);
  if (!number) return std::nullopt;
  place.line = *number;
  std::size_t line_end = end;
  if ((place.column = number_after_colon(line, end))) {
    // "OUT:3:4x" is no place; "OUT:3:" and "OUT:3:x" are a line alone.
    if (end < line.size() && is_word_byte(line[end])) return std::nullopt;
  } else {
    end = line_end;
    if (end < line.size() && is_word_byte(line[end])) return std::nullopt;
  }
  at = end;
  return place;
}

}  // namespace

message_rewriter::message_rewriter(origin_finder& origins, std::string_view output_name, bool chain)
    : origins_(origins),
      full_name_(output_name),
      last_component_(output_name.substr(platform::last_component_start(output_name))),
      chain_(chain) {}

void message_rewriter::rewrite(std::string_view line, std::string& out) {
  std::size_t copied = 0;
  if (last_component_.empty()) {
    out += line;
    return;
  }
  // Every whole name ends with the last component: each place where that stands is tried as
  // the end of the full name first.
  std::size_t prefix = full_name_.size() - last_component_.size();
  for (std::size_t at = line.find(last_component_); at != std::string_view::npos;
       at = line.find(last_component_, at + 1)) {
    std::size_t start = at;
    if (at >= copied + prefix &&
        line.substr(at - prefix, prefix) == std::string_view(full_name_).substr(0, prefix) &&
        begins_name(line, at - prefix)) {
      start = at - prefix;
    } else if (at < copied || !begins_name(line, at)) {
      continue;
    }
    std::size_t end = at + last_component_.size();
    std::optional<place_in_output> place = place_after_name(line, end);
    if (!place) continue;
    std::optional<origin> found = origins_.find(place->line, place->column);
    if (!found) continue;
    out += line.substr(copied, start - copied);
    out += found->source;
    out += ':' + std::to_string(found->line) + ':' + std::to_string(found->column);
    if (chain_ && !found->chain.empty()) {
      out += " (";
      out += found->chain;
      out += ')';
    }
    copied = end;
    at = end - 1;
  }
  out += line.substr(copied);
}

}  // namespace splyx::remap
