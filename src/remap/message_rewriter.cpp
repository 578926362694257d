#include "remap/message_rewriter.h"

#include <cstdint>

#include "platform/file_names.h"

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

// The number whose digits begin at `at`, `at` moved past them.
std::optional<std::int64_t> number_at(std::string_view line, std::size_t& at) {
  std::size_t end = at;
  std::int64_t value = 0;
  while (end < line.size() && is_digit(line[end])) {
    if (end - at >= longest_number) return std::nullopt;
    value = value * 10 + (line[end] - '0');
    ++end;
  }
  if (end == at) return std::nullopt;
  at = end;
  return value;
}

// `what` and a number at `at`: the number, `at` moved past both.
std::optional<std::int64_t> number_after(std::string_view line, std::string_view what,
                                         std::size_t& at) {
  if (!line.substr(at).starts_with(what)) return std::nullopt;
  std::size_t end = at + what.size();
  std::optional<std::int64_t> number = number_at(line, end);
  if (number) at = end;
  return number;
}

// The forms in which tools name a place after a file's name.
enum class place_form {
  // "NAME:LINE:COL" or "NAME:LINE", as gcc, clang and most checkers write it.
  colon,
  // "NAME(LINE,COL)" or "NAME(LINE)", as MSVC writes it.
  parenthesis,
  // "\"NAME\", line LINE", as Python's tracebacks write it.
  quoted,
};

// A place that a message names after a name: in which form, the line and the column, and where
// it ends.
struct named_place {
  place_form form = place_form::colon;
  std::int64_t line = 0;
  std::optional<std::int64_t> column;
  std::size_t end = 0;
};

// "NAME:LINE:COL" or "NAME:LINE" from its first ":" at `at`. "OUT:3:4x" is no place; "OUT:3:"
// and "OUT:3:x" are a line alone.
std::optional<named_place> colon_place(std::string_view line, std::size_t at) {
  named_place place;
  place.form = place_form::colon;
  std::optional<std::int64_t> number = number_after(line, ":", at);
  if (!number) return std::nullopt;
  place.line = *number;
  place.end = at;
  if ((place.column = number_after(line, ":", at))) place.end = at;
  if (place.end < line.size() && is_word_byte(line[place.end])) return std::nullopt;
  return place;
}

// "NAME(LINE,COL)" or "NAME(LINE)" from its "(" at `at`.
std::optional<named_place> parenthesis_place(std::string_view line, std::size_t at) {
  named_place place;
  place.form = place_form::parenthesis;
  std::optional<std::int64_t> number = number_after(line, "(", at);
  if (!number) return std::nullopt;
  place.line = *number;
  place.column = number_after(line, ",", at);
  if (at >= line.size() || line[at] != ')') return std::nullopt;
  place.end = at + 1;
  return place;
}

// "\"NAME\", line LINE" from the quote after the name at `at`.
std::optional<named_place> quoted_place(std::string_view line, std::size_t at) {
  named_place place;
  place.form = place_form::quoted;
  std::optional<std::int64_t> number = number_after(line, "\", line ", at);
  if (!number || (at < line.size() && is_word_byte(line[at]))) return std::nullopt;
  place.line = *number;
  place.end = at;
  return place;
}

// The place that begins at `at`, right after a name, in whichever form stands there.
std::optional<named_place> place_at(std::string_view line, std::size_t at) {
  switch (line[at]) {
    case ':':
      return colon_place(line, at);
    case '(':
      return parenthesis_place(line, at);
    default:
      return quoted_place(line, at);
  }
}

// Appends `found` in the form of `place`.
void append_place(const origin& found, const named_place& place, std::string& out) {
  out += found.source;
  std::string line = std::to_string(found.line);
  std::string column = std::to_string(found.column);
  switch (place.form) {
    case place_form::colon:
      out += ':' + line;
      if (place.column) out += ':' + column;
      break;
    case place_form::parenthesis:
      out += '(' + line;
      if (place.column) out += ',' + column;
      out += ')';
      break;
    case place_form::quoted:
      out += "\", line " + line;
      break;
  }
}

}  // namespace

message_rewriter::message_rewriter(origin_finder& origins, std::vector<std::string> output_names,
                                   bool chain)
    : origins_(origins), output_names_(std::move(output_names)), chain_(chain) {}

std::optional<std::size_t> message_rewriter::name_before(std::string_view line, std::size_t end,
                                                         std::size_t copied, bool quoted) const {
  for (const std::string& name : output_names_) {
    if (name.size() > end - copied) continue;
    std::size_t start = end - name.size();
    bool bounded = quoted ? start > 0 && line[start - 1] == '"' : begins_name(line, start);
    if (bounded && platform::same_name_spelling(line.substr(start, name.size()), name)) {
      return start;
    }
  }
  return std::nullopt;
}

void message_rewriter::rewrite(std::string_view line, std::string& out) {
  constexpr std::string_view place_starts = ":(\"";
  std::size_t copied = 0;
  for (std::size_t at = line.find_first_of(place_starts); at != std::string_view::npos;
       at = line.find_first_of(place_starts, at + 1)) {
    std::optional<named_place> place = place_at(line, at);
    if (!place) continue;
    std::optional<std::size_t> start =
        name_before(line, at, copied, place->form == place_form::quoted);
    if (!start) continue;
    std::optional<origin> found = origins_.find(place->line, place->column);
    if (!found) continue;
    out += line.substr(copied, *start - copied);
    append_place(*found, *place, out);
    if (chain_ && !found->chain.empty()) {
      out += " (";
      out += found->chain;
      out += ')';
    }
    copied = place->end;
    at = place->end - 1;
  }
  out += line.substr(copied);
}

}  // namespace splyx::remap
