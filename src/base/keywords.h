// The directive keywords, written once here for every layer that knows them: the scanner and
// its handlers, the remap and the tests.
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

}  // namespace splyx
