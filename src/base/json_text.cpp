/*
 * Builds JSON by appending to strings. A string is scanned once, with runs of printable ASCII
 * copied whole and other bytes decided one character at a time. An object member gets its
 * separator and escaped key first, then its value, so members_ holds an object without its closing
 * brace. A key added twice appears twice.
 */
#include "base/json_text.h"

#include "platform/unicode.h"

namespace splyx {

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

void append_escape(std::string& json, unsigned value) {
  json += "\\u";
  // Highest four bits first, always four digits: 0x1F gives 0, 0, 1, f.
  for (int shift = 12; shift >= 0; shift -= 4)
    json += hex_digits[(value >> shift) & 0xF];
}

}  // namespace

std::string json_string(std::string_view text) {
  std::string json = "\"";
  json.reserve(text.size() + 2);
  for (std::size_t at = 0; at < text.size();) {
    // A run of bytes that stand as they are goes in at once.
    std::size_t plain = at;
    while (plain < text.size()) {
      auto next = static_cast<unsigned char>(text[plain]);
      if (next < 0x20 || next >= 0x7F || next == '"' || next == '\\') break;
      ++plain;
    }
    if (plain != at) {
      json.append(text, at, plain - at);
      at = plain;
      continue;
    }
    auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      if (byte == '"' || byte == '\\') {
        json += '\\';
        json += static_cast<char>(byte);
      } else if (byte == '\n') {
        json += "\\n";
      } else if (byte == '\t') {
        json += "\\t";
      } else if (byte < 0x20 || byte == 0x7F) {
        append_escape(json, byte);
      } else {
        json += static_cast<char>(byte);
      }
      ++at;
      continue;
    }
    // A byte that begins no well-formed character is a character of its own.
    std::size_t size = platform::utf8_character_at(text, at).bytes;
    if (size == 1) {
      append_escape(json, 0xDC00 + byte);
      ++at;
      continue;
    }
    // The size is at least 2 here, so this index is within the text.
    auto second = static_cast<unsigned char>(text[at + 1]);
    if (byte == 0xC2 && second < 0xA0) {
      // The control characters U+0080 to U+009F, which some terminals obey.
      append_escape(json, second);
    } else {
      json.append(text, at, size);
    }
    at += size;
  }
  json += '"';
  return json;
}

void json_object::start_member(std::string_view key) {
  // Empty members_ marks the first member, which opens the object.
  members_ += members_.empty() ? "{" : ",";
  members_ += json_string(key);
  members_ += ':';
}

json_object& json_object::add(std::string_view key, std::string_view text) {
  start_member(key);
  members_ += json_string(text);
  return *this;
}

json_object& json_object::add(std::string_view key, std::int64_t number) {
  start_member(key);
  members_ += std::to_string(number);
  return *this;
}

json_object& json_object::add_json(std::string_view key, std::string_view json) {
  start_member(key);
  members_ += json;
  return *this;
}

}  // namespace splyx
