// The directive keywords, written once here for every layer that knows them: the scanner and
// its handlers, the near-miss detector, the remap and the tests.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace splyx {

/// The keyword of each directive.
inline constexpr std::string_view include_keyword = "%include ";
inline constexpr std::string_view date_keyword = "%DATE%";
inline constexpr std::string_view define_keyword = "%DM,";
inline constexpr std::string_view invoke_keyword = "%M,";

/// The most bytes that an include argument takes with its closing "%"; what does not fit is
/// written back.
inline constexpr std::size_t include_argument_limit = 512;

/// The longest name an invocation collects before it gives up: one more than the longest name
/// that can be invoked.
inline constexpr std::size_t invocation_name_limit = 50;

/// Every directive keyword: what the scanner looks for. The scanner's searches are built from
/// this table, and a handler_table gives each keyword in it its handler.
inline constexpr std::array<std::string_view, 4> directive_keywords = {
    include_keyword, date_keyword, define_keyword, invoke_keyword};

/// The index of `keyword` in directive_keywords, or directive_keywords.size() when it is none.
constexpr std::size_t keyword_index(std::string_view keyword) {
  std::size_t index = 0;
  while (index < directive_keywords.size() && directive_keywords[index] != keyword)
    ++index;
  return index;
}

/// The letters of `keyword`: what stands between the "%" that begins it and the byte that
/// ends it ("include" of "%include ").
constexpr std::string_view letters_of(std::string_view keyword) {
  return keyword.substr(1, keyword.size() - 2);
}

/// How a message names the directive of `keyword`: without a space that ends it, which would
/// read as a gap in the sentence ("looks like %include but ...").
constexpr std::string_view named_in_messages(std::string_view keyword) {
  return keyword.ends_with(' ') ? keyword.substr(0, keyword.size() - 1) : keyword;
}

}  // namespace splyx
