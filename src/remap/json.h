// A small reader of JSON (RFC 8259), for source maps: objects, arrays, strings with their
// escapes, numbers, true, false and null.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace splyx::remap {

struct json_member;

/// One JSON value. Only the fields of its kind hold anything.
struct json_value {
  enum class kind { null, boolean, number, string, array, object };
  kind what = kind::null;
  bool boolean = false;
  double number = 0;
  /// A string's text, in UTF-8.
  std::string text;
  std::vector<json_value> items;
  /// An object's members, in the order written; a name written twice is there twice.
  std::vector<json_member> members;

  /// The last member named `name` of an object, or null when there is none.
  const json_value* member(std::string_view name) const;
};

/// One member of an object: its name and its value.
struct json_member {
  std::string name;
  json_value value;
};

/// A problem in a JSON text: what is wrong, and the 1-based line and byte column where it
/// is.
struct json_error {
  std::string what;
  std::size_t line = 0;
  std::size_t column = 0;
};

/// The deepest nesting of arrays and objects that parse_json takes.
inline constexpr std::size_t deepest_json_nesting = 256;

/// The one value that `text` holds, with white space around it. Raises json_error for
/// anything else. An escape of an unpaired surrogate gives U+FFFD; bytes that are not UTF-8
/// stay as they are within a string.
json_value parse_json(std::string_view text);

}  // namespace splyx::remap
