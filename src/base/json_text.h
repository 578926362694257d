// Text in JSON, for the messages that --diagnostics=json writes one object a line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace splyx {

/// `text` as a JSON string, with its quotes. Control characters, `"` and `\` are escaped;
/// well-formed UTF-8 stays as it is. Each byte that is not part of well-formed UTF-8 is
/// written as `\udcXX`, XX its value (the convention that Python calls surrogateescape), so
/// that a name made of any bytes is recovered exactly: well-formed UTF-8 never holds such a
/// code point.
std::string json_string(std::string_view text);

/// One JSON object, built a member at a time in the order added.
class json_object {
 public:
  json_object& add(std::string_view key, std::string_view text);
  json_object& add(std::string_view key, const char* text) {
    return add(key, std::string_view(text));
  }
  json_object& add(std::string_view key, std::int64_t number);
  /// Adds a member whose value is `json`, already written as JSON.
  json_object& add_json(std::string_view key, std::string_view json);
  /// The object, "{...}".
  std::string text() const { return members_.empty() ? "{}" : members_ + "}"; }

 private:
  void start_member(std::string_view key);
  std::string members_;
};

}  // namespace splyx
