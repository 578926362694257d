/*
 * Turns the text of a source map into a source_map, or throws map_problem with the reason. The
 * text loses its guard line, is parsed as JSON, and its members are then checked and copied one
 * after another, so the first problem met is the one reported. Errors of the JSON parser and of
 * the mappings decoder are caught here and reworded with their places, which leaves callers one
 * type to handle.
 */
#include "remap/map_reader.h"

#include "remap/json.h"

namespace splyx::remap {

namespace {

// What the line that a map may begin with begins with.
constexpr std::string_view guard_line_start = ")]}'";

[[noreturn]] void refuse(std::string what) {
  throw map_problem{std::move(what)};
}

// Treats a null like an absent member. The pointer leads into `map`, so it holds no longer than
// `map` does.
const std::string* optional_string(const json_value& map, std::string_view name) {
  const json_value* value = map.member(name);
  if (value == nullptr || value->what == json_value::kind::null) return nullptr;
  if (value->what != json_value::kind::string) {
    refuse("\"" + std::string(name) + "\" is not a string");
  }
  return &value->text;
}

const json_value& array_member(const json_value& map, std::string_view name) {
  const json_value* value = map.member(name);
  if (value == nullptr) refuse("it has no \"" + std::string(name) + "\"");
  if (value->what != json_value::kind::array) {
    refuse("\"" + std::string(name) + "\" is not an array");
  }
  return *value;
}

void check_version(const json_value& map) {
  const json_value* version = map.member("version");
  if (version == nullptr) refuse("it has no \"version\"");
  if (version->what != json_value::kind::number) refuse("\"version\" is not a number");
  if (version->number != 3) {
    std::string shown = std::to_string(version->number);
    // to_string writes six decimals: 3.5 gives "3.500000", cut to "3.5", and 2 gives "2.000000",
    // cut to "2." and then "2". The point stops the trimming, so 10 keeps its own zero.
    shown.erase(shown.find_last_not_of('0') + 1);
    if (shown.ends_with('.')) shown.pop_back();
    refuse("its \"version\" is " + shown + ", not 3");
  }
}

}  // namespace

source_map parse_source_map(std::string_view text) {
  // A map served over the web may begin with a line that keeps a browser from running it as a
  // script, which a reader passes over.
  std::size_t lines_passed = 0;
  if (text.starts_with(guard_line_start)) {
    std::size_t line_end = text.find('\n');
    // Without a line break the guard is the whole text, and the parser then reports an empty one.
    text.remove_prefix(line_end == std::string_view::npos ? text.size() : line_end + 1);
    lines_passed = 1;
  }
  json_value map;
  try {
    map = parse_json(text);
  } catch (const json_error& error) {
    refuse("line " + std::to_string(error.line + lines_passed) + ", column " +
           std::to_string(error.column) + ": " + error.what);
  }
  if (map.what != json_value::kind::object) refuse("it is not a JSON object");
  check_version(map);
  // Asked before "sources" and "mappings", since an index map without them would otherwise be
  // refused for lacking those.
  if (map.member("sections") != nullptr) {
    refuse("it is an index map (\"sections\"), which --remap does not read");
  }
  source_map result;
  if (const std::string* file = optional_string(map, "file")) result.file = *file;
  std::string root;
  if (const std::string* source_root = optional_string(map, "sourceRoot")) root = *source_root;
  if (!root.empty() && !root.ends_with('/')) root += '/';
  for (const json_value& source : array_member(map, "sources").items) {
    if (source.what == json_value::kind::null) {
      // A null keeps its place as an empty entry, because the mappings refer to sources by
      // position.
      result.sources.emplace_back();
    } else if (source.what == json_value::kind::string) {
      result.sources.emplace_back(root + source.text);
    } else {
      refuse("\"sources\" holds a value that is neither a string nor null");
    }
  }
  if (map.member("names") != nullptr) {
    for (const json_value& name : array_member(map, "names").items) {
      if (name.what != json_value::kind::string)
        refuse("\"names\" holds a value that is not a string");
      result.names.push_back(name.text);
    }
  }
  const json_value* mappings = map.member("mappings");
  if (mappings == nullptr) refuse("it has no \"mappings\"");
  if (mappings->what != json_value::kind::string) refuse("\"mappings\" is not a string");
  try {
    // Decoded last, as the sizes of both lists bound the indices that segments may use.
    result.mappings =
        mapping_table::decode(mappings->text, result.sources.size(), result.names.size());
  } catch (const mappings_error& error) {
    // The decoder counts from 0 and messages from 1.
    refuse("\"mappings\", generated line " + std::to_string(error.line + 1) + ", segment " +
           std::to_string(error.segment + 1) + ": " + error.what);
  }
  return result;
}

}  // namespace splyx::remap
